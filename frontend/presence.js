// The player's chat status while they browse the launcher. While the game runs the
// launcher shows the game's own status and drops these updates.
import { invoke } from "./ipc.js";
import { args, commands, records } from "./protocol.js";
import { t } from "./i18n.js";

const PU = records.PresenceUpdate;
const startedAt = Math.floor(Date.now() / 1000);
let timer = 0;
let last = "";

// `activity`: "signin", "servers", "settings", "news", or null to clear.
export function setPresence(activity, detail = "") {
  clearTimeout(timer);
  timer = setTimeout(() => send(activity, detail), 400);
}

function send(activity, detail) {
  if (!activity) {
    if (last === "") return;
    last = "";
    invoke(commands.clearPresence).catch(() => {});
    return;
  }
  const update = {
    [PU.details]: t(`presence.${activity}`),
    [PU.state]: detail || t("presence.inLauncher"),
    [PU.startTimestamp]: startedAt,
  };
  const text = JSON.stringify(update);
  if (text === last) return;
  last = text;
  // Without a configured chat client the launcher answers null and shows nothing.
  invoke(commands.updatePresence, { [args.presence]: update }).catch(() => {});
}
