// Shared pieces of the interface: busy buttons that say when the launcher is slow to
// answer, messages next to what failed, toasts and dialogs.
import { $, h, icon } from "./dom.js";
import { errorText } from "./ipc.js";
import { t } from "./i18n.js";

// After this long without an answer a control says that it is still waiting.
export const SLOW_AFTER_MS = 6000;

export function setMessage(node, text, kind) {
  if (!node) return;
  node.textContent = text || "";
  node.hidden = !text;
  if (kind) node.dataset.kind = kind;
  else delete node.dataset.kind;
}

// Runs `work` (a function giving a promise) for a control: the button shows that it is
// busy, `status` says after a while that the answer is still awaited, `error` receives the
// failure in words. Resolves with the work's value, or undefined when it failed.
export async function runAction({ button, status, error, onError } = {}, work) {
  if (button && button.dataset.busy === "true") return undefined;
  setMessage(error, "");
  setMessage(status, "");
  if (button) {
    button.dataset.busy = "true";
    button.setAttribute("aria-busy", "true");
  }
  const stopWaiting = whileSlow((seconds) => setMessage(status, t("wait.still", { seconds })));
  try {
    return await work();
  } catch (reason) {
    const text = errorText(reason);
    if (onError) onError(text, reason);
    else setMessage(error, text);
    return undefined;
  } finally {
    stopWaiting();
    setMessage(status, "");
    if (button) {
      delete button.dataset.busy;
      button.removeAttribute("aria-busy");
    }
  }
}

// Calls `tick(seconds)` every second once SLOW_AFTER_MS have passed; the returned function stops it.
export function whileSlow(tick, after = SLOW_AFTER_MS) {
  const started = Date.now();
  let timer = 0;
  const first = setTimeout(() => {
    const step = () => tick(Math.round((Date.now() - started) / 1000));
    step();
    timer = setInterval(step, 1000);
  }, after);
  return () => {
    clearTimeout(first);
    clearInterval(timer);
  };
}

export function toast(text, kind = "info") {
  const region = $("#toasts");
  const node = h(
    "div",
    { class: `toast ${kind}`, role: kind === "error" ? "alert" : "status" },
    icon(kind === "error" ? "alert" : kind === "success" ? "check" : "info"),
    h("span", {}, text),
  );
  region.append(node);
  const remove = () => {
    node.classList.add("leaving");
    setTimeout(() => node.remove(), 250);
  };
  setTimeout(remove, kind === "error" ? 7000 : 3500);
  node.addEventListener("click", remove);
}

// Modal dialogs: Escape and every [data-close] button close them; the opener gets the focus back.
export function setupDialog(dialog, { onClose } = {}) {
  dialog.addEventListener("click", (event) => {
    if (event.target.closest("[data-close]")) {
      event.preventDefault();
      closeDialog(dialog);
    } else if (event.target === dialog) {
      closeDialog(dialog); // a click on the backdrop
    }
  });
  dialog.addEventListener("close", () => {
    if (onClose) onClose();
    const opener = dialog._opener;
    dialog._opener = null;
    if (opener && opener.isConnected) opener.focus();
  });
}

export function openDialog(dialog) {
  if (dialog.open) return;
  dialog._opener = document.activeElement;
  dialog.showModal();
}

export function closeDialog(dialog) {
  if (dialog.open) dialog.close();
}

// Asks before something that cannot be undone; resolves true when confirmed.
export function confirmAction({ title, text, confirm }) {
  const dialog = $("#confirm-dialog");
  $("#confirm-title").textContent = title;
  $("#confirm-text").textContent = text;
  $("#confirm-ok").textContent = confirm;
  return new Promise((resolve) => {
    const form = $("#confirm-form");
    let confirmed = false;
    const submit = (event) => {
      event.preventDefault();
      confirmed = true;
      closeDialog(dialog);
    };
    form.addEventListener("submit", submit);
    dialog.addEventListener(
      "close",
      () => {
        form.removeEventListener("submit", submit);
        resolve(confirmed);
      },
      { once: true },
    );
    openDialog(dialog);
    $("#confirm-ok").focus();
  });
}
