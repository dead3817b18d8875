// The page's road to the native side: named commands with a JSON object of arguments, and
// the events the launcher sends. The window provides window.__LAUNCHER_IPC__ with
// invoke(command, args) -> Promise and listen(event, callback) -> unlisten.
import { t } from "./i18n.js";

// An answered error, or a failure to reach the launcher, as a text for the player.
export class CommandError extends Error {
  constructor(command, text) {
    super(text);
    this.name = "CommandError";
    this.command = command;
  }
}

function bridge() {
  return window.__LAUNCHER_IPC__ || null;
}

export function bridgeAvailable() {
  return bridge() !== null;
}

export function windowLabel() {
  const ipc = bridge();
  return ipc && typeof ipc.label === "string" ? ipc.label : "";
}

// Error answers are texts. Anything else (an object, a JSON text from a confused peer)
// is reduced to words, never shown as raw JSON.
export function errorText(reason) {
  if (reason instanceof CommandError) return reason.message;
  let value = reason;
  if (value instanceof Error) value = value.message;
  if (typeof value === "string") {
    const text = value.trim();
    if (text.startsWith("{") || text.startsWith("[")) {
      try {
        return errorText(JSON.parse(text));
      } catch {
        return t("error.unreadable");
      }
    }
    return text || t("error.unknown");
  }
  if (value && typeof value === "object") {
    for (const key of ["message", "detail", "error"]) {
      if (typeof value[key] === "string" && value[key].trim()) return value[key].trim();
      if (value[key] && typeof value[key] === "object") return errorText(value[key]);
    }
  }
  return t("error.unknown");
}

// Unanswered commands, for the "still waiting" note. A call made with `quiet` (one whose
// progress the page shows, or one that waits on the player) is not counted.
const pendingCalls = new Set();

// The oldest unanswered call that is not quiet: { command, started } or null.
export function oldestPending() {
  let oldest = null;
  for (const call of pendingCalls)
    if (!call.quiet && (!oldest || call.started < oldest.started)) oldest = call;
  return oldest;
}

export function invoke(command, args = {}, { quiet = false } = {}) {
  const ipc = bridge();
  if (!ipc) return Promise.reject(new CommandError(command, t("error.noBridge")));
  const call = { command, quiet, started: Date.now() };
  pendingCalls.add(call);
  let answer;
  try {
    answer = Promise.resolve(ipc.invoke(command, args));
  } catch (reason) {
    answer = Promise.reject(reason);
  }
  return answer
    .catch((reason) => {
      throw new CommandError(command, errorText(reason));
    })
    .finally(() => pendingCalls.delete(call));
}

export function listen(event, callback) {
  const ipc = bridge();
  if (!ipc || typeof ipc.listen !== "function") return () => {};
  return ipc.listen(event, (message) => callback(message ? message.payload : undefined));
}

// Listens to several names that carry the same events (each progress event arrives under
// two names and through two targets) and passes each distinct payload on once. A payload
// equal to one seen within the window is a copy.
export function listenOnce(names, callback, windowMs = 2000) {
  const recent = [];
  const handle = (payload) => {
    const text = JSON.stringify(payload);
    const now = Date.now();
    while (recent.length && now - recent[0].at > windowMs) recent.shift();
    if (recent.some((seen) => seen.text === text)) return;
    recent.push({ text, at: now });
    callback(payload);
  };
  const stops = names.map((name) => listen(name, handle));
  return () => stops.forEach((stop) => stop());
}
