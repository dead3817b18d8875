// The server list: pictures, versions, online state and player counts, refreshed on demand.
import { $, clear, h, icon, picture } from "./dom.js";
import { errorText, invoke } from "./ipc.js";
import { commands, records } from "./protocol.js";
import { t } from "./i18n.js";
import { state, subscribe, update } from "./state.js";
import { whileSlow } from "./ui.js";

const P = records.ServerProfile;

export function serverTitle(server) {
  return String(server[P.name] || "").trim() || server[P.serverName] || "?";
}

export function versionLine(server) {
  const version = server[P.minecraftVersion] || server[P.version];
  return [version, server[P.loader]].filter(Boolean).join(" · ");
}

// { kind: "online"|"offline"|"unknown", text }
export function serverStatus(server) {
  if (server[P.online] === true) {
    const count = server[P.playersOnline];
    const max = server[P.playersMax];
    if (typeof count === "number" && typeof max === "number") return { kind: "online", text: `${count} / ${max}` };
    if (typeof count === "number") return { kind: "online", text: String(count) };
    return { kind: "online", text: t("server.online") };
  }
  if (server[P.online] === false) return { kind: "offline", text: t("server.offline") };
  return { kind: "unknown", text: t("server.unknown") };
}

export function serverPicture(server, className) {
  const holder = h("span", { class: `${className} thumb`, "aria-hidden": "true" }, h("span", { class: "thumb-letter" }, (serverTitle(server) || "?").trim().charAt(0).toUpperCase()));
  const img = picture(server[P.imageUrl], "", "thumb-img");
  if (img) holder.append(img);
  return holder;
}

export function selectedServer() {
  return state.servers.find((server) => server[P.name] === state.selectedServer) || null;
}

export function selectServer(name) {
  if (state.selectedServer === name) return;
  update("selection", { selectedServer: name });
}

export async function loadServers() {
  if (state.serversLoading) return;
  update("servers", { serversLoading: true, serversError: "" });
  const stop = whileSlow(() => renderState(t("servers.slow")));
  try {
    const list = await invoke(commands.fetchServers);
    const servers = Array.isArray(list) ? list : [];
    const keep = servers.some((server) => server[P.name] === state.selectedServer);
    update("servers", { servers, serversLoading: false });
    if (!keep) selectServer(servers.length ? servers[0][P.name] : "");
  } catch (reason) {
    update("servers", { serversLoading: false, serversError: errorText(reason) });
  } finally {
    stop();
  }
}

function renderState(text, retry) {
  const node = $("#servers-state");
  clear(node);
  if (!text) {
    node.hidden = true;
    return;
  }
  node.append(h("p", {}, text));
  if (retry) node.append(h("button", { type: "button", class: "button small", onclick: retry }, icon("refresh"), t("action.retry")));
  node.hidden = false;
}

function renderList() {
  const list = $("#server-list");
  const refresh = $("#servers-refresh");
  refresh.dataset.busy = state.serversLoading ? "true" : "";
  refresh.disabled = state.serversLoading;
  $("#servers-count").textContent = state.servers.length ? String(state.servers.length) : "";

  clear(list);
  for (const server of state.servers) {
    const name = server[P.name];
    const selected = name === state.selectedServer;
    const status = serverStatus(server);
    const item = h(
      "button",
      {
        type: "button",
        class: "server-item",
        role: "option",
        "aria-selected": String(selected),
        tabindex: selected ? "0" : "-1",
        dataset: { server: name },
        onclick: () => selectServer(name),
      },
      serverPicture(server, "server-thumb"),
      h(
        "span",
        { class: "server-text" },
        h("span", { class: "server-name" }, serverTitle(server)),
        h(
          "span",
          { class: "server-meta" },
          h("span", { class: "server-version" }, versionLine(server) || t("server.noVersion")),
          h("span", { class: `server-status ${status.kind}`, title: status.kind === "online" ? t("server.players") : "" }, h("span", { class: "dot" }), status.text),
        ),
      ),
    );
    list.append(item);
  }

  if (state.serversLoading && !state.servers.length) renderState(t("servers.loading"));
  else if (state.serversError) renderState(t("servers.failed", { reason: state.serversError }), loadServers);
  else if (!state.servers.length) renderState(t("servers.empty"), loadServers);
  else renderState("");
}

export function initServers() {
  $("#servers-refresh").addEventListener("click", loadServers);
  // Arrow keys move the choice, as in any list.
  $("#server-list").addEventListener("keydown", (event) => {
    const items = [...$("#server-list").querySelectorAll(".server-item")];
    const at = items.findIndex((item) => item.dataset.server === state.selectedServer);
    let next = -1;
    if (event.key === "ArrowDown") next = Math.min(items.length - 1, at + 1);
    else if (event.key === "ArrowUp") next = Math.max(0, at - 1);
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = items.length - 1;
    if (next < 0 || !items[next]) return;
    event.preventDefault();
    selectServer(items[next].dataset.server);
    $("#server-list").querySelector(`.server-item[aria-selected="true"]`)?.focus();
  });
  subscribe("servers", renderList);
  subscribe("selection", renderList);
  subscribe("language", renderList);
}
