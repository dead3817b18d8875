// The page's state in one place; views subscribe to the parts they show.

const listeners = new Map();

export const state = {
  version: "",
  // Signed-in session and account (null when signed out).
  session: null,
  account: null,
  // The settings record as the launcher answered it, and why it could not be read.
  settings: null,
  settingsError: "",
  systemMemoryMib: 0,
  servers: [],
  serversError: "",
  serversLoading: false,
  selectedServer: "",
  news: [],
  newsError: "",
  newsLoading: false,
  // Per server name: { loading, error, mods, selected }.
  assemblies: new Map(),
  // The play under way: { server, phase: "install"|"launch"|"running"|"failed"|"done", event, error }.
  play: null,
  gameRunning: false,
};

export function subscribe(topic, listener) {
  if (!listeners.has(topic)) listeners.set(topic, new Set());
  listeners.get(topic).add(listener);
  return () => listeners.get(topic).delete(listener);
}

export function update(topic, changes = {}) {
  Object.assign(state, changes);
  const set = listeners.get(topic);
  if (set) set.forEach((listener) => listener(state));
}

// What survives a page reload within the window's life.
const memoryKey = "plovark.play";

export function rememberPlay(play) {
  try {
    if (play && (play.phase === "install" || play.phase === "launch" || play.phase === "running"))
      sessionStorage.setItem(memoryKey, JSON.stringify({ server: play.server, phase: play.phase, since: play.since || "" }));
    else sessionStorage.removeItem(memoryKey);
  } catch {
    // storage unavailable: a reload then starts afresh
  }
}

export function recalledPlay() {
  try {
    const text = sessionStorage.getItem(memoryKey);
    const value = text ? JSON.parse(text) : null;
    return value && typeof value.server === "string" ? value : null;
  } catch {
    return null;
  }
}
