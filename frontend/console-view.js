// The debug-console window: the launcher's log lines as they are written.
import { $, h, icon } from "./dom.js";
import { invoke, listen } from "./ipc.js";
import { commands, events } from "./protocol.js";
import { applyTranslations, t } from "./i18n.js";

const MAX_LINES = 5000;

export function start() {
  document.body.classList.add("console-window");
  $("#app").remove();
  for (const dialog of document.querySelectorAll("dialog")) dialog.remove();

  const lines = h("ol", { class: "log-lines", "aria-live": "off" });
  const follow = h("input", { type: "checkbox", class: "switch", role: "switch", checked: true });
  const counter = h("span", { class: "muted" });
  const count = () => (counter.textContent = t("console.lines", { count: lines.childElementCount }));
  const root = h(
    "div",
    { class: "console" },
    h(
      "header",
      { class: "console-bar" },
      h("h1", {}, icon("terminal"), t("console.title")),
      counter,
      h("span", { class: "footer-fill" }),
      h("label", { class: "switch-row compact" }, follow, h("span", { class: "switch-text" }, t("console.follow"))),
      h("button", { type: "button", class: "button small", onclick: () => { lines.replaceChildren(); count(); } }, t("console.clear")),
      h("button", { type: "button", class: "button small", onclick: () => invoke(commands.openLogConsole).catch(() => {}) }, icon("external"), t("console.openFile")),
    ),
    h("div", { class: "log-scroll" }, lines),
  );
  document.body.append(root);
  applyTranslations();
  count();

  listen(events.log, (line) => {
    const text = typeof line === "string" ? line : JSON.stringify(line);
    const kind = /ошибк|не удалось|error|failed/i.test(text) ? "error" : /^\[progress\]/.test(text) ? "progress" : "";
    lines.append(h("li", { class: kind }, text));
    while (lines.childElementCount > MAX_LINES) lines.firstElementChild.remove();
    count();
    if (follow.checked) lines.parentElement.scrollTop = lines.parentElement.scrollHeight;
  });
}
