// Playing a server: install, then launch, with the progress events shown once each; the
// running game with its Stop; deleting a server's files. A page reload finds its way back
// through the last progress event and what the page remembered in the session.
import { invoke, listen, listenOnce } from "./ipc.js";
import { args, commands, events, records, stages } from "./protocol.js";
import { t } from "./i18n.js";
import { recalledPlay, rememberPlay, state, update } from "./state.js";
import { serverTitle } from "./servers.js";
import { confirmAction, toast } from "./ui.js";

const P = records.ServerProfile;
const S = records.Settings;
const G = records.ProgressEvent;
const AS = records.AccountSession;

const ACTIVE = new Set(["install", "launch", "running", "stopping"]);

function clockTime() {
  return new Intl.DateTimeFormat(document.documentElement.lang || "ru", { hour: "2-digit", minute: "2-digit" }).format(new Date());
}

function setPlay(play) {
  update("play", { play });
  rememberPlay(play);
}

function patchPlay(changes) {
  if (state.play) setPlay({ ...state.play, ...changes });
}

export function playActive() {
  return Boolean(state.play && ACTIVE.has(state.play.phase));
}

function stageTitle(event) {
  const stage = event && event[G.stage];
  if (stage === stages.install) return t("stage.install");
  if (stage === stages.ready) return t("stage.ready");
  if (stage === stages.auth) return t("stage.auth");
  if (stage === stages.launch) return t("stage.launch");
  return t("stage.working");
}

function percentOf(event) {
  const value = event && Number(event[G.percent]);
  return Number.isFinite(value) ? Math.max(0, Math.min(100, Math.round(value))) : 0;
}

// What the play bar shows for `server`.
export function progressView(server) {
  const play = state.play;
  const mine = play && (play.server === server[P.name] || play.server === "");
  const view = { phase: "idle", title: t("play.ready"), percent: null, message: "", detail: "", dismissable: false, action: "play", actionLabel: t("play.play"), locksMods: false };
  if (!play || !mine) {
    if (playActive()) {
      const other = state.servers.find((s) => s[P.name] === play.server);
      return { ...view, phase: "blocked", title: t("play.busyOther", { server: other ? serverTitle(other) : play.server }), action: "blocked" };
    }
    if (state.settings) view.message = t("play.folder", { folder: state.settings[S.gameDirectory] || "—" });
    return view;
  }
  const event = play.event;
  switch (play.phase) {
    case "install":
    case "launch":
      return {
        ...view,
        phase: play.phase,
        title: stageTitle(event),
        percent: percentOf(event),
        message: (event && event[G.message]) || t("play.starting"),
        detail: (event && event[G.detail]) || "",
        action: "wait",
        actionLabel: t(play.phase === "install" ? "play.installing" : "play.launching"),
        locksMods: true,
        // A flow found after a reload may have ended unseen; the player can set it aside.
        dismissable: Boolean(play.adopted),
      };
    case "running":
      return { ...view, phase: "running", title: t("play.running"), message: play.since ? t("play.runningSince", { time: play.since }) : t("play.runningHint"), action: "stop", actionLabel: t("play.stop"), locksMods: true };
    case "stopping":
      return { ...view, phase: "running", title: t("play.running"), message: t("play.stoppingHint"), action: "wait", actionLabel: t("play.stopping"), locksMods: true };
    case "failed":
      return { ...view, phase: "failed", title: t(play.titleKey || "play.failed"), message: play.error, dismissable: true, actionLabel: t("play.retry") };
    case "done":
      return { ...view, phase: "done", title: t(play.titleKey || "play.ended"), message: play.note || "", dismissable: true };
    default:
      return view;
  }
}

export async function play(server) {
  if (playActive()) return;
  const name = server[P.name];
  if (!state.settings) {
    setPlay({ server: name, phase: "failed", titleKey: "play.failed", error: t("play.noSettings") });
    return;
  }
  const settings = state.settings;
  setPlay({ server: name, phase: "install", event: null });
  try {
    await invoke(commands.clearLastProgress).catch(() => {});
    const ready = await invoke(commands.installProfile, { [args.profile]: server, [args.gameDirectory]: settings[S.gameDirectory] }, { quiet: true });
    if (!state.play || state.play.server !== name) return;
    setPlay({ server: name, phase: "launch", event: ready });
    if (settings[S.javaConsoleOnLaunch])
      invoke(commands.openLogConsole).catch((reason) => toast(t("console.failed", { reason: reason.message }), "error"));
    const session = state.session || {};
    const request = {
      [records.LaunchRequest.profile]: server,
      [records.LaunchRequest.session]: session,
      // Blank sign-in texts make the launcher use the sign-in it saved; the page keeps no password.
      [records.LaunchRequest.login]: session[AS.login] || "",
      [records.LaunchRequest.password]: "",
      [records.LaunchRequest.settings]: settings,
    };
    await invoke(commands.launchProfile, { [args.request]: request }, { quiet: true });
    // The game-running event usually came first; a game that already ended leaves "done".
    if (state.play && state.play.server === name && state.play.phase === "launch") {
      setPlay({ server: name, phase: "running", since: clockTime() });
      update("game", { gameRunning: true });
    }
  } catch (reason) {
    invoke(commands.clearLastProgress).catch(() => {});
    if (state.play && state.play.server === name) setPlay({ server: name, phase: "failed", titleKey: state.play.phase === "install" ? "play.installFailed" : "play.launchFailed", error: reason.message });
  }
}

export async function stop() {
  if (!state.play || state.play.phase !== "running") return;
  patchPlay({ phase: "stopping" });
  try {
    await invoke(commands.stopGame);
  } catch (reason) {
    patchPlay({ phase: "running" });
    toast(t("play.stopFailed", { reason: reason.message }), "error");
    return;
  }
  // The game-running event ends it; a game that had already ended sends none.
  setTimeout(() => {
    if (state.play && state.play.phase === "stopping") gameEnded();
  }, 5000);
}

function gameEnded() {
  update("game", { gameRunning: false });
  if (state.play && (state.play.phase === "running" || state.play.phase === "stopping" || state.play.phase === "launch"))
    setPlay({ server: state.play.server, phase: "done", titleKey: "play.ended", note: t("play.endedHint") });
  invoke(commands.clearLastProgress).catch(() => {});
}

export function dismissPlay() {
  if (playActive() && !(state.play && state.play.adopted)) return;
  setPlay(null);
  invoke(commands.clearLastProgress).catch(() => {});
}

export async function deleteFiles(server) {
  if (!server || playActive()) return;
  const title = serverTitle(server);
  const ok = await confirmAction({ title: t("delete.title", { server: title }), text: t("delete.text"), confirm: t("delete.confirm") });
  if (!ok) return;
  const folder = state.settings ? state.settings[S.gameDirectory] : "";
  if (!folder) {
    setPlay({ server: server[P.name], phase: "failed", titleKey: "delete.failedTitle", error: t("play.noSettings") });
    return;
  }
  try {
    await invoke(commands.deleteProfileFiles, { [args.profile]: server, [args.gameDirectory]: folder });
    setPlay({ server: server[P.name], phase: "done", titleKey: "delete.doneTitle", note: t("delete.done") });
  } catch (reason) {
    setPlay({ server: server[P.name], phase: "failed", titleKey: "delete.failedTitle", error: reason.message });
  }
}

function onProgress(event) {
  if (!event || typeof event !== "object") return;
  const stage = event[G.stage];
  const play = state.play;
  if (!play || !ACTIVE.has(play.phase)) {
    // A flow this page did not start (the page was reloaded meanwhile).
    const recalled = recalledPlay();
    const server = (recalled && recalled.server) || state.selectedServer || "";
    setPlay({ server, phase: stage === stages.install || stage === stages.ready ? "install" : "launch", event, adopted: true });
    if (stage === stages.ready) setPlay({ server, phase: "done", titleKey: "play.installed", note: event[G.message] || "" });
    return;
  }
  if (play.phase === "running" || play.phase === "stopping") return;
  if (play.adopted && stage === stages.ready) {
    setPlay({ server: play.server, phase: "done", titleKey: "play.installed", note: event[G.message] || "" });
    return;
  }
  patchPlay({ event });
}

function onGameRunning(running) {
  if (running === true) {
    update("game", { gameRunning: true });
    const server = state.play ? state.play.server : (recalledPlay() || {}).server || state.selectedServer || "";
    if (!(state.play && state.play.phase === "running")) setPlay({ server, phase: "running", since: clockTime() });
    if (state.settings && state.settings[S.hideLauncherWhileInGame]) invoke(commands.minimizeWindow).catch(() => {});
  } else if (running === false) {
    gameEnded();
  }
}

// Listens to the launcher's events and picks up a flow that ran across a page reload.
export async function initPlay() {
  listenOnce([events.progress, events.progressAlt], onProgress);
  listen(events.gameRunning, onGameRunning);

  const recalled = recalledPlay();
  let last = null;
  try {
    last = await invoke(commands.getLastProgress);
  } catch {
    last = null;
  }
  if (state.play || !last) return; // an event came first, or nothing was under way
  // The last event stays until the page clears it when a game ends or a new play starts,
  // so a finished launch means the game still runs. The session remembers which server.
  const stage = last[G.stage];
  const server = (recalled && recalled.server) || "";
  if (stage === stages.launch && percentOf(last) >= 100) {
    update("game", { gameRunning: true });
    setPlay({ server, phase: "running", since: (recalled && recalled.since) || "" });
  } else if (stage === stages.ready) {
    setPlay({ server, phase: "done", titleKey: "play.installed", note: last[G.message] || "" });
  } else {
    setPlay({ server, phase: stage === stages.install ? "install" : "launch", event: last, adopted: true });
  }
}
