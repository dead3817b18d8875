// The main window: start-up (settings, session restore), the signed-out and signed-in
// screens, and what ties the views together.
import { $ } from "./dom.js";
import { errorText, invoke } from "./ipc.js";
import { commands, records, restoreReply } from "./protocol.js";
import { applyTranslations, onLanguageChange, t } from "./i18n.js";
import { state, subscribe, update } from "./state.js";
import { initTitlebar } from "./titlebar.js";
import { initAuth, showSignIn } from "./auth.js";
import { initServers, loadServers, selectedServer, serverTitle } from "./servers.js";
import { initNews, loadNews } from "./news.js";
import { initDetail } from "./detail.js";
import { initPlay } from "./play.js";
import { initSettings, loadSettings, loadSystemMemory, openSettings } from "./settings.js";
import { setPresence } from "./presence.js";
import { toast } from "./ui.js";

function showView(id) {
  for (const view of ["#boot-view", "#auth-view", "#home-view"]) $(view).hidden = view !== id;
}

function signedIn(session, account) {
  update("account", { session, account: account || null });
  showView("#home-view");
  loadServers();
  loadNews();
  browsing();
}

function signedOut(notice, kind) {
  update("account", { session: null, account: null });
  update("servers", { servers: [], serversError: "" });
  update("news", { news: [], newsError: "" });
  state.assemblies.clear();
  showView("#auth-view");
  showSignIn({ notice, kind });
  setPresence("signin");
}

async function logout() {
  try {
    await invoke(commands.logout);
  } catch (reason) {
    return errorText(reason);
  }
  signedOut(t("signin.loggedOut"));
  return "";
}

function browsing() {
  if (!state.session) return;
  if ($("#settings-dialog").open) return setPresence("settings");
  const server = selectedServer();
  setPresence("servers", server ? serverTitle(server) : "");
}

async function restore() {
  try {
    const reply = await invoke(commands.restoreSession);
    const session = reply && reply[restoreReply.session];
    if (session && typeof session === "object" && session[records.AccountSession.accessToken]) {
      signedIn(session, reply[restoreReply.account] || null);
      return;
    }
    signedOut("");
  } catch (reason) {
    // A session that cannot be restored only means signing in again.
    signedOut(t("signin.restoreFailed", { reason: errorText(reason) }), "warning");
  }
}

export async function start() {
  applyTranslations();
  onLanguageChange(() => {
    applyTranslations();
    update("language");
  });

  initTitlebar({
    onSettings: () => {
      openSettings();
      setPresence("settings");
    },
    onLogout: logout,
  });
  initAuth(signedIn);
  initServers();
  initNews();
  initDetail();
  initSettings({ onSaved: () => toast(t("settings.saved"), "success") });
  $("#settings-dialog").addEventListener("close", browsing);
  subscribe("selection", browsing);

  invoke(commands.getAppVersion)
    .then((version) => update("version", { version: String(version) }))
    .catch(() => update("version", { version: "" }));
  loadSystemMemory();

  await loadSettings();
  await initPlay();
  await restore();
  document.documentElement.classList.add("ready");
}
