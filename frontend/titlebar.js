// The window's own title bar: dragging, minimise and close, the account menu, the log
// console and settings buttons, and the note that the launcher is slow to answer.
import { $, $$, h } from "./dom.js";
import { invoke, oldestPending } from "./ipc.js";
import { commands, records } from "./protocol.js";
import { t } from "./i18n.js";
import { state, subscribe } from "./state.js";
import { SLOW_AFTER_MS, setMessage, toast } from "./ui.js";

const S = records.Settings;
const U = records.UserAccount;

export function initTitlebar({ onSettings, onLogout }) {
  // A press on the bar (not on its buttons) moves the window.
  $$(".drag-area").forEach((area) =>
    area.addEventListener("mousedown", (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      invoke(commands.startWindowDrag).catch((reason) => toast(reason.message, "error"));
    }),
  );

  $("#minimize-button").addEventListener("click", () =>
    invoke(commands.minimizeWindow).catch((reason) => toast(reason.message, "error")),
  );
  $("#close-button").addEventListener("click", () => {
    // Without a tray of its own the launcher keeps running minimised.
    const toTray = state.settings && state.settings[S.closeToTray];
    invoke(toTray ? commands.minimizeWindow : commands.closeWindow).catch((reason) => toast(reason.message, "error"));
  });

  $("#console-button").addEventListener("click", () =>
    invoke(commands.openLogConsole).catch((reason) => toast(t("console.failed", { reason: reason.message }), "error")),
  );
  $("#settings-button").addEventListener("click", () => onSettings());

  const button = $("#account-button");
  const menu = $("#account-menu");
  const setMenu = (open) => {
    menu.hidden = !open;
    button.setAttribute("aria-expanded", String(open));
    if (open) $("#logout-button").focus();
  };
  button.addEventListener("click", () => setMenu(menu.hidden));
  document.addEventListener("mousedown", (event) => {
    if (!menu.hidden && !menu.contains(event.target) && !button.contains(event.target)) setMenu(false);
  });
  menu.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      setMenu(false);
      button.focus();
    }
  });
  $("#logout-button").addEventListener("click", async () => {
    const failed = await onLogout();
    if (failed) setMessage($("#logout-error"), failed);
    else setMenu(false);
  });

  subscribe("account", renderAccount);
  subscribe("language", renderAccount);
  subscribe("settings", () => {
    $("#settings-dot").hidden = !state.settingsError;
  });
  subscribe("game", () => {
    // The console command does nothing while the game runs.
    $("#console-button").disabled = state.gameRunning;
    $("#console-button").title = state.gameRunning ? t("titlebar.consoleWhilePlaying") : t("titlebar.console");
  });
  subscribe("version", () => {
    $("#app-version").textContent = state.version ? `v${state.version}` : "";
  });

  setInterval(renderWaiting, 1000);
}

function renderWaiting() {
  const call = oldestPending();
  const waiting = $("#waiting");
  const age = call ? Date.now() - call.started : 0;
  if (!call || age < SLOW_AFTER_MS) {
    waiting.hidden = true;
    return;
  }
  $("#waiting-text").textContent = t("wait.launcher", { seconds: Math.round(age / 1000) });
  waiting.hidden = false;
}

// One letter per word, at most two: "Steve" gives "S", "Alex Stone" gives "AS".
export function initials(name) {
  const words = String(name || "").split(/[\s_.-]+/).map((word) => word.match(/[\p{L}\p{N}]/u)).filter(Boolean);
  return words.length ? words.slice(0, 2).map((letter) => letter[0]).join("").toUpperCase() : "?";
}

// A colour from the service is used only when it is one.
export function roleColor(text) {
  return typeof text === "string" && text.trim() && CSS.supports("color", text.trim()) ? text.trim() : "";
}

export function accountName() {
  const account = state.account || {};
  const session = state.session || {};
  return account[U.nickname] || session[records.AccountSession.login] || t("account.player");
}

function renderAccount() {
  const signedIn = Boolean(state.session);
  const button = $("#account-button");
  button.hidden = !signedIn;
  if (!signedIn) {
    $("#account-menu").hidden = true;
    return;
  }
  const account = state.account || {};
  const name = accountName();
  const role = account[U.roleName] || "";
  const color = roleColor(account[U.roleColor]);
  for (const id of ["#account-avatar", "#menu-avatar"]) {
    const avatar = $(id);
    avatar.textContent = initials(name);
    avatar.style.setProperty("--role", color || "");
  }
  $("#account-name").textContent = name;
  $("#menu-name").textContent = name;
  for (const id of ["#account-role", "#menu-role"]) {
    const node = $(id);
    node.textContent = role || t("account.noRole");
    node.style.color = color;
  }
  $("#menu-email").textContent = account[U.email] || "";
  const facts = $("#menu-facts");
  facts.replaceChildren();
  if (typeof account[U.money] === "number")
    facts.append(h("dt", {}, t("account.money")), h("dd", {}, new Intl.NumberFormat(document.documentElement.lang).format(account[U.money])));
  const donations = Array.isArray(account[U.donateRoles]) ? account[U.donateRoles] : [];
  const donationNames = donations
    .map((role) => (typeof role === "string" ? role : role && typeof role === "object" ? role.name || role.title || "" : ""))
    .filter(Boolean);
  if (donationNames.length) facts.append(h("dt", {}, t("account.donations")), h("dd", {}, donationNames.join(", ")));
  facts.hidden = !facts.childElementCount;
  setMessage($("#logout-error"), "");
}
