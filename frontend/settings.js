// The settings dialog: language, theme, game folder, Java, memory and the launcher's
// switches. A settings file that cannot be read is said so, and fresh settings can be saved.
import { $ } from "./dom.js";
import { errorText, invoke } from "./ipc.js";
import { args, commands, defaults, records } from "./protocol.js";
import { setLanguage, t } from "./i18n.js";
import { state, subscribe, update } from "./state.js";
import { closeDialog, openDialog, runAction, setMessage, setupDialog } from "./ui.js";

const S = records.Settings;
const THEMES = ["plovark-dark", "plovark-light"];
const LANGUAGES = ["ru", "en"];
const SWITCHES = [S.hideLauncherWhileInGame, S.closeToTray, S.javaConsoleOnLaunch];

// What the page offers when the file could not be read; the game folder is left to the
// player, since only the launcher knows its own default.
function freshSettings() {
  return {
    [S.language]: state.settings ? state.settings[S.language] : defaults.language,
    [S.gameDirectory]: "",
    [S.javaPath]: "javaw.exe",
    [S.ramMb]: 4096,
    [S.autoRam]: true,
    [S.theme]: defaults.theme,
    [S.hideLauncherWhileInGame]: true,
    [S.closeToTray]: false,
    [S.javaConsoleOnLaunch]: false,
  };
}

export function applyLook(settings) {
  const theme = settings && THEMES.includes(settings[S.theme]) ? settings[S.theme] : defaults.theme;
  document.documentElement.dataset.theme = theme;
  const language = settings && LANGUAGES.includes(settings[S.language]) ? settings[S.language] : defaults.language;
  setLanguage(language);
}

export async function loadSettings() {
  try {
    const settings = await invoke(commands.loadSettings);
    update("settings", { settings, settingsError: "" });
    applyLook(settings);
  } catch (reason) {
    update("settings", { settings: null, settingsError: errorText(reason) });
    applyLook(null);
  }
}

const form = () => $("#settings-form");
const field = (name) => form().elements.namedItem(name);

function memoryLimit() {
  return Math.max(2048, state.systemMemoryMib || 0);
}

function syncMemory({ from } = {}) {
  const range = $("#memory-range");
  const input = $("#memory-input");
  const auto = field(S.autoRam).checked;
  const limit = memoryLimit();
  range.max = String(limit);
  if (from === "range") input.value = range.value;
  else range.value = String(Math.min(limit, Math.max(1024, Number(input.value) || 0)));
  range.disabled = auto;
  input.disabled = auto;
  $("#memory-row").classList.toggle("disabled", auto);
  const hint = state.systemMemoryMib ? t("settings.memory.total", { total: state.systemMemoryMib }) : "";
  $("#memory-hint").textContent = auto ? [t("settings.memory.auto"), hint].filter(Boolean).join(" · ") : hint;
}

function fill(settings) {
  const f = form();
  for (const name of [S.language, S.theme]) {
    for (const radio of f.querySelectorAll(`input[name="${name}"]`)) radio.checked = radio.value === settings[name];
  }
  // An unknown theme or language in the file shows as the default choice.
  if (!f.querySelector(`input[name="${S.theme}"]:checked`)) f.querySelector(`input[name="${S.theme}"][value="${defaults.theme}"]`).checked = true;
  if (!f.querySelector(`input[name="${S.language}"]:checked`)) f.querySelector(`input[name="${S.language}"][value="${defaults.language}"]`).checked = true;
  field(S.gameDirectory).value = settings[S.gameDirectory] || "";
  field(S.javaPath).value = settings[S.javaPath] || "";
  field(S.ramMb).value = String(settings[S.ramMb] || 4096);
  field(S.autoRam).checked = Boolean(settings[S.autoRam]);
  for (const name of SWITCHES) field(name).checked = Boolean(settings[name]);
  syncMemory();
}

// The record from the form: every key of the settings, the untouched ones as they were.
function collect() {
  const base = state.settings || freshSettings();
  const f = form();
  const value = (name) => (f.querySelector(`input[name="${name}"]:checked`) || {}).value;
  const out = { ...base };
  out[S.language] = value(S.language) || base[S.language];
  out[S.theme] = value(S.theme) || base[S.theme];
  out[S.gameDirectory] = field(S.gameDirectory).value.trim();
  out[S.javaPath] = field(S.javaPath).value.trim();
  out[S.autoRam] = field(S.autoRam).checked;
  out[S.ramMb] = Math.round(Number(field(S.ramMb).value));
  for (const name of SWITCHES) out[name] = field(name).checked;
  return out;
}

function validate(settings) {
  setMessage($("#game-directory-error"), "");
  setMessage($("#memory-error"), "");
  if (!settings[S.gameDirectory]) {
    setMessage($("#game-directory-error"), t("settings.gameDirectory.needed"));
    return field(S.gameDirectory);
  }
  const ram = settings[S.ramMb];
  if (!settings[S.autoRam] && (!Number.isInteger(ram) || ram < 512 || ram > 4294967295)) {
    setMessage($("#memory-error"), t("settings.memory.invalid"));
    return field(S.ramMb);
  }
  return null;
}

export function openSettings() {
  const dialog = $("#settings-dialog");
  const broken = Boolean(state.settingsError);
  $("#settings-broken").hidden = !broken;
  $("#settings-broken-text").textContent = state.settingsError;
  $("#settings-save").querySelector("span").textContent = t(broken ? "settings.saveFresh" : "settings.save");
  $("#settings-version").textContent = state.version ? t("settings.version", { version: state.version }) : "";
  setMessage($("#settings-error"), "");
  setMessage($("#settings-status"), "");
  setMessage($("#game-directory-error"), "");
  setMessage($("#memory-error"), "");
  fill(state.settings || freshSettings());
  openDialog(dialog);
  // A long folder shows its end, where the names differ.
  const folder = field(S.gameDirectory);
  folder.scrollLeft = folder.scrollWidth;
  const first = broken ? field(S.gameDirectory) : form().querySelector(`input[name="${S.language}"]:checked`);
  if (first) first.focus();
}

export function initSettings({ onSaved }) {
  const dialog = $("#settings-dialog");
  setupDialog(dialog);
  $("#memory-range").addEventListener("input", () => syncMemory({ from: "range" }));
  $("#memory-input").addEventListener("input", () => syncMemory({ from: "input" }));
  field(S.autoRam).addEventListener("change", () => syncMemory());

  $("#pick-directory").addEventListener("click", () =>
    runAction({ button: $("#pick-directory"), error: $("#game-directory-error") }, async () => {
      const start = field(S.gameDirectory).value.trim();
      const chosen = await invoke(commands.pickDirectory, { [args.initialFolder]: start || null }, { quiet: true });
      if (typeof chosen === "string" && chosen) field(S.gameDirectory).value = chosen;
    }),
  );

  form().addEventListener("submit", async (event) => {
    event.preventDefault();
    const settings = collect();
    const wrong = validate(settings);
    if (wrong) {
      wrong.focus();
      return;
    }
    const saved = await runAction(
      { button: $("#settings-save"), status: $("#settings-status"), error: $("#settings-error") },
      () => invoke(commands.saveSettings, { [args.settings]: settings }).then(() => true),
    );
    if (!saved) return;
    update("settings", { settings, settingsError: "" });
    applyLook(settings);
    closeDialog(dialog);
    onSaved();
  });

  subscribe("memory", () => {
    if (dialog.open) syncMemory();
  });
}

export async function loadSystemMemory() {
  try {
    const mib = Number(await invoke(commands.getSystemMemory));
    if (Number.isFinite(mib) && mib > 0) update("memory", { systemMemoryMib: mib });
  } catch {
    // the slider keeps its default range
  }
}
