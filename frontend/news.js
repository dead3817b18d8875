// The news beside the servers: cards with picture, date, title and summary; a card opens
// the whole item, whose links open in the player's browser.
import { $, clear, h, icon, paragraphs, picture, safeImageUrl } from "./dom.js";
import { errorText, invoke } from "./ipc.js";
import { args, commands, records } from "./protocol.js";
import { formatDate, t } from "./i18n.js";
import { state, subscribe, update } from "./state.js";
import { openDialog, setupDialog, toast, whileSlow } from "./ui.js";

const N = records.NewsItem;

export function openLink(url) {
  invoke(commands.openExternal, { [args.url]: url }).catch((reason) => toast(t("link.failed", { reason: reason.message }), "error"));
}

function images(item) {
  return (Array.isArray(item[N.images]) ? item[N.images] : []).filter((url) => safeImageUrl(url));
}

export async function loadNews() {
  if (state.newsLoading) return;
  update("news", { newsLoading: true, newsError: "" });
  const stop = whileSlow(() => renderState(t("news.slow")));
  try {
    const list = await invoke(commands.fetchNews);
    update("news", { news: Array.isArray(list) ? list : [], newsLoading: false });
  } catch (reason) {
    update("news", { newsLoading: false, newsError: errorText(reason) });
  } finally {
    stop();
  }
}

function renderState(text, retry) {
  const node = $("#news-state");
  clear(node);
  node.hidden = !text;
  if (!text) return;
  node.append(h("p", {}, text));
  if (retry) node.append(h("button", { type: "button", class: "button small", onclick: retry }, icon("refresh"), t("action.retry")));
}

function renderNews() {
  const list = $("#news-list");
  const refresh = $("#news-refresh");
  refresh.dataset.busy = state.newsLoading ? "true" : "";
  refresh.disabled = state.newsLoading;
  clear(list);
  state.news.forEach((item, index) => {
    const cover = images(item)[0];
    const summary = item[N.summary] || item[N.content] || "";
    const card = h(
      "button",
      { type: "button", class: `news-card${cover ? " with-cover" : ""}`, dataset: { index }, onclick: () => openNews(item) },
      cover ? h("span", { class: "news-cover" }, picture(cover, "", "news-cover-img")) : null,
      h(
        "span",
        { class: "news-text" },
        item[N.createdAt] ? h("span", { class: "news-date" }, icon("calendar"), formatDate(item[N.createdAt])) : null,
        h("span", { class: "news-card-title" }, item[N.title]),
        summary ? h("span", { class: "news-summary" }, summary) : null,
      ),
    );
    list.append(card);
  });
  if (state.newsLoading && !state.news.length) renderState(t("news.loading"));
  else if (state.newsError) renderState(t("news.failed", { reason: state.newsError }), loadNews);
  else if (!state.news.length) renderState(t("news.empty"));
  else renderState("");
}

function openNews(item) {
  $("#news-dialog-title").textContent = item[N.title];
  $("#news-dialog-date").textContent = item[N.createdAt] ? formatDate(item[N.createdAt]) : "";
  const body = clear($("#news-dialog-body"));
  const pictures = images(item);
  if (pictures.length) body.append(h("div", { class: `news-gallery count-${Math.min(pictures.length, 3)}` }, pictures.map((url) => h("span", { class: "news-gallery-item" }, picture(url, "", "news-gallery-img")))));
  if (item[N.summary]) body.append(h("p", { class: "news-lead" }, item[N.summary]));
  if (item[N.content]) body.append(h("div", { class: "news-content" }, paragraphs(item[N.content], openLink)));
  openDialog($("#news-dialog"));
}

export function initNews() {
  setupDialog($("#news-dialog"));
  $("#news-refresh").addEventListener("click", loadNews);
  subscribe("news", renderNews);
  subscribe("language", renderNews);
}
