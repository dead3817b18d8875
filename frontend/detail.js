// The chosen server: its picture and facts, its optional mods as switches, and the play
// bar with progress, Play / Stop and deleting the installed files.
import { $, clear, h, icon, picture } from "./dom.js";
import { errorText, invoke } from "./ipc.js";
import { args, commands, records } from "./protocol.js";
import { t } from "./i18n.js";
import { state, subscribe, update } from "./state.js";
import { selectedServer, serverPicture, serverStatus, serverTitle } from "./servers.js";
import { deleteFiles, dismissPlay, play, progressView, stop } from "./play.js";
import { setMessage, whileSlow } from "./ui.js";

const P = records.ServerProfile;
const A = records.AssemblyListing;
const E = records.AssemblyEntry;

const key = (text) => String(text).trim().toLowerCase();

// Parts of the detail that change without a rebuild.
let parts = null;

export async function loadAssemblies(server, { force = false } = {}) {
  const name = server[P.name];
  const known = state.assemblies.get(name);
  if (known && !force && (known.loading || !known.error)) return;
  state.assemblies.set(name, { loading: true, error: "", mods: known ? known.mods : [], selected: known ? known.selected : [] });
  update("assemblies");
  const stop = whileSlow(() => {
    if (parts && parts.server === name) setMessage(parts.modsStatus, t("mods.slow"));
  });
  try {
    const listing = await invoke(commands.fetchAssemblies, { [args.profile]: server });
    const mods = Array.isArray(listing && listing[A.mods]) ? listing[A.mods] : [];
    const stored = Array.isArray(listing && listing[A.selection]) ? listing[A.selection] : [];
    const chosen = new Set(stored.map(key));
    const selected = mods.filter((mod) => chosen.has(key(mod[E.id]))).map((mod) => mod[E.id]);
    state.assemblies.set(name, { loading: false, error: "", mods, selected });
  } catch (reason) {
    state.assemblies.set(name, { loading: false, error: errorText(reason), mods: [], selected: [] });
  } finally {
    stop();
  }
  update("assemblies");
}

async function toggleMod(server, mod, on, input) {
  const name = server[P.name];
  const entry = state.assemblies.get(name);
  if (!entry) return;
  const before = entry.selected;
  const id = mod[E.id];
  const selected = on ? [...before.filter((x) => x !== id), id] : before.filter((x) => x !== id);
  entry.selected = selected;
  input.disabled = true;
  setMessage(parts && parts.modsError, "");
  try {
    await invoke(commands.saveAssemblySelection, { [args.profile]: server, [args.selection]: selected });
  } catch (reason) {
    entry.selected = before;
    input.checked = !on;
    if (parts && parts.server === name) setMessage(parts.modsError, t("mods.saveFailed", { reason: errorText(reason) }));
  } finally {
    input.disabled = false;
    renderModsCount();
  }
}

function renderModsCount() {
  if (!parts) return;
  const entry = state.assemblies.get(parts.server);
  parts.modsCount.textContent = entry && entry.mods.length ? t("mods.count", { on: entry.selected.length, all: entry.mods.length }) : "";
}

function renderMods() {
  if (!parts) return;
  const server = selectedServer();
  if (!server) return;
  const entry = state.assemblies.get(server[P.name]);
  const list = clear(parts.modsList);
  setMessage(parts.modsStatus, "");
  renderModsCount();
  if (!entry || entry.loading) {
    if (!entry || !entry.mods.length) setMessage(parts.modsStatus, t("mods.loading"));
    return;
  }
  if (entry.error) {
    list.append(
      h("div", { class: "inline-error", role: "alert" }, icon("alert"), h("span", {}, t("mods.failed", { reason: entry.error })),
        h("button", { type: "button", class: "button small", onclick: () => loadAssemblies(server, { force: true }) }, t("action.retry"))),
    );
    return;
  }
  if (!entry.mods.length) {
    list.append(h("p", { class: "muted empty-mods" }, t("mods.none")));
    return;
  }
  const busy = Boolean(parts.modsLocked);
  for (const mod of entry.mods) {
    const id = mod[E.id];
    const input = h("input", { type: "checkbox", class: "switch", role: "switch", checked: entry.selected.includes(id), disabled: busy });
    input.addEventListener("change", () => toggleMod(server, mod, input.checked, input));
    const thumb = picture(mod[E.imageUrl], "", "mod-img");
    list.append(
      h(
        "label",
        { class: "mod", dataset: { mod: id } },
        h("span", { class: "mod-icon" }, thumb || icon("package")),
        h(
          "span",
          { class: "mod-text" },
          h("span", { class: "mod-title" }, mod[E.title], mod[E.category] ? h("span", { class: "tag" }, mod[E.category]) : null),
          mod[E.description] ? h("span", { class: "mod-description" }, mod[E.description]) : null,
        ),
        input,
      ),
    );
  }
}

function renderPlayBar() {
  if (!parts) return;
  const server = selectedServer();
  if (!server) return;
  const view = progressView(server);
  const bar = parts.playBar;
  bar.dataset.phase = view.phase;

  parts.stage.textContent = view.title;
  parts.percent.textContent = view.percent === null ? "" : `${view.percent}%`;
  parts.message.textContent = view.message;
  parts.message.hidden = !view.message;
  parts.detail.textContent = view.detail;
  parts.detail.hidden = !view.detail;
  parts.track.hidden = view.percent === null;
  parts.fill.style.width = `${view.percent || 0}%`;
  parts.dismiss.hidden = !view.dismissable;

  const button = parts.play;
  button.className = `button play-button ${view.action === "stop" ? "danger" : "primary"}`;
  button.disabled = view.action === "wait" || view.action === "blocked";
  parts.playIcon.querySelector("use").setAttribute("href", view.action === "stop" ? "#i-stop" : "#i-play");
  parts.playLabel.textContent = view.actionLabel;
  button.dataset.action = view.action;
  parts.remove.hidden = view.action !== "play";
  // The switches lock while this server installs or runs.
  if (parts.modsLocked !== view.locksMods) {
    parts.modsLocked = view.locksMods;
    renderMods();
  }
}

function renderDetail() {
  const root = clear($("#server-detail"));
  parts = null;
  const server = selectedServer();
  if (!server) {
    if (state.servers.length || state.serversLoading) return;
    root.append(h("div", { class: "detail-empty" }, icon("server"), h("p", {}, state.serversError ? t("detail.noServers") : t("detail.pick"))));
    return;
  }
  const name = server[P.name];
  const status = serverStatus(server);
  const cover = picture(server[P.imageUrl], "", "hero-img");
  const gameVersion = server[P.minecraftVersion] || server[P.version];
  const packVersion = server[P.minecraftVersion] && server[P.version] !== server[P.minecraftVersion] ? server[P.version] : null;
  const facts = [
    gameVersion ? h("span", { class: "chip" }, t("detail.version"), h("b", {}, gameVersion)) : null,
    server[P.loader] ? h("span", { class: "chip" }, t("detail.loader"), h("b", {}, server[P.loader])) : null,
    packVersion ? h("span", { class: "chip" }, t("detail.pack"), h("b", {}, packVersion)) : null,
  ];
  const online = status.kind === "online" && status.text !== t("server.online");
  const badge = h("span", { class: `hero-status ${status.kind}` }, h("span", { class: "dot" }), online ? [t("server.online"), h("b", {}, status.text)] : status.text);

  const modsList = h("div", { class: "mods-list" });
  const modsStatus = h("p", { class: "form-status", role: "status", hidden: true });
  const modsError = h("p", { class: "form-error", role: "alert", hidden: true });
  const modsCount = h("span", { class: "count" });

  const stage = h("span", { class: "play-stage" });
  const percent = h("span", { class: "play-percent" });
  const fill = h("span", { class: "progress-fill" });
  const track = h("span", { class: "progress-track", role: "presentation" }, fill);
  const message = h("span", { class: "play-message" });
  const detail = h("span", { class: "play-detail" });
  const dismiss = h("button", { type: "button", class: "icon-button small", title: t("play.dismiss"), "aria-label": t("play.dismiss"), onclick: () => dismissPlay() }, icon("close"));
  const playIcon = icon("play");
  const playLabel = h("span", {});
  const playButton = h("button", { type: "button", class: "button primary play-button", id: "play-button" }, playIcon, playLabel);
  playButton.addEventListener("click", () => {
    const current = selectedServer();
    if (!current) return;
    if (playButton.dataset.action === "stop") stop();
    else if (playButton.dataset.action === "play") play(current);
  });
  const remove = h("button", { type: "button", class: "icon-button outlined", id: "delete-files", title: t("detail.delete"), "aria-label": t("detail.delete"), onclick: () => deleteFiles(selectedServer()) }, icon("trash"));

  const playBar = h(
    "footer",
    { class: "play-bar" },
    h(
      "div",
      { class: "play-info", role: "status", "aria-live": "polite" },
      h("div", { class: "play-head" }, stage, percent, dismiss),
      track,
      message,
      detail,
    ),
    remove,
    playButton,
  );

  root.append(
    h(
      "div",
      { class: `hero${cover ? "" : " no-picture"}` },
      cover,
      serverPicture(server, "hero-thumb"),
      h("div", { class: "hero-shade" }),
      badge,
      h("div", { class: "hero-content" }, h("h1", { class: "hero-title" }, serverTitle(server)), h("div", { class: "hero-chips" }, facts)),
    ),
    h(
      "div",
      { class: "detail-body" },
      server[P.description] ? h("p", { class: "detail-description" }, server[P.description]) : null,
      h(
        "section",
        { class: "mods", "aria-labelledby": "mods-title" },
        h("header", { class: "section-head" }, h("h2", { class: "section-title", id: "mods-title" }, icon("package"), t("mods.title")), modsCount),
        modsList,
        modsStatus,
        modsError,
      ),
    ),
    playBar,
  );
  parts = { server: name, modsLocked: false, modsList, modsStatus, modsError, modsCount, playBar, stage, percent, track, fill, message, detail, dismiss, play: playButton, playIcon, playLabel, remove };
  renderPlayBar();
  renderMods();
  loadAssemblies(server);
}

export function initDetail() {
  subscribe("selection", renderDetail);
  subscribe("servers", renderDetail);
  subscribe("language", renderDetail);
  subscribe("assemblies", renderMods);
  subscribe("play", renderPlayBar);
  subscribe("game", renderPlayBar);
}
