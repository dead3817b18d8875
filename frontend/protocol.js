// Every text the page shares with the launcher's native side: command names, argument
// keys, record keys, event names and fixed answers. The block between the two markers is
// plain JSON; the native tests read it and compare each text with the launcher's own
// constants, so a key renamed on either side fails the tests.
//
// Each group maps the name the page's code uses to the text on the wire.

/* protocol:begin */
const table = {
  "commands": {
    "login": "login",
    "register": "register",
    "logout": "logout",
    "restoreSession": "restore_session",
    "loadSettings": "load_settings",
    "saveSettings": "save_settings",
    "fetchNews": "fetch_news",
    "fetchServers": "fetch_servers",
    "fetchAssemblies": "fetch_assemblies",
    "saveAssemblySelection": "save_assembly_selection",
    "installProfile": "install_profile",
    "launchProfile": "launch_profile",
    "pickDirectory": "pick_directory",
    "getSystemMemory": "get_system_memory",
    "stopGame": "stop_game",
    "deleteProfileFiles": "delete_profile_files",
    "getAppVersion": "get_app_version",
    "getLastProgress": "get_last_progress",
    "clearLastProgress": "clear_last_progress",
    "openExternal": "open_external",
    "openLogConsole": "open_log_console",
    "minimizeWindow": "minimize_window",
    "startWindowDrag": "start_window_drag",
    "closeWindow": "close_window",
    "updatePresence": "update_presence",
    "clearPresence": "clear_presence"
  },
  "args": {
    "request": "request",
    "settings": "settings",
    "profile": "profile",
    "selection": "selected",
    "gameDirectory": "gameDirectory",
    "initialFolder": "initial",
    "url": "url",
    "presence": "payload"
  },
  "records": {
    "Settings": {
      "language": "language",
      "gameDirectory": "gameDirectory",
      "javaPath": "javaPath",
      "ramMb": "ramMb",
      "autoRam": "autoRam",
      "theme": "theme",
      "hideLauncherWhileInGame": "hideLauncherWhileInGame",
      "closeToTray": "closeToTray",
      "javaConsoleOnLaunch": "javaConsoleOnLaunch"
    },
    "LoginRequest": {
      "login": "login",
      "password": "password",
      "remember": "remember",
      "code": "totpCode"
    },
    "RegisterRequest": {
      "login": "login",
      "email": "email",
      "password": "password",
      "confirmPassword": "confirmPassword"
    },
    "SignInResult": {
      "session": "session",
      "account": "account"
    },
    "AccountSession": {
      "accessToken": "accessToken",
      "refreshToken": "refreshToken",
      "expiresAt": "expiresAtUnix",
      "login": "login"
    },
    "UserAccount": {
      "id": "id",
      "uuid": "uuid",
      "nickname": "nickname",
      "email": "email",
      "roleId": "roleId",
      "roleName": "roleName",
      "roleColor": "roleColor",
      "money": "money",
      "donateRoles": "donateRoles"
    },
    "NewsItem": {
      "id": "id",
      "title": "title",
      "summary": "summary",
      "content": "content",
      "images": "images",
      "createdAt": "createdAt"
    },
    "ServerProfile": {
      "name": "name",
      "serverName": "serverName",
      "description": "description",
      "loader": "loader",
      "minecraftVersion": "minecraftVersion",
      "version": "version",
      "imageUrl": "imageUrl",
      "requiredRoleId": "requiredRoleId",
      "manifestUrl": "manifestUrl",
      "buildUrl": "buildUrl",
      "onlineHost": "onlineHost",
      "onlinePort": "onlinePort",
      "online": "online",
      "playersOnline": "playersOnline",
      "playersMax": "playersMax"
    },
    "AssemblyListing": {
      "mods": "mods",
      "selection": "selected"
    },
    "AssemblyEntry": {
      "id": "id",
      "title": "title",
      "description": "description",
      "category": "category",
      "imageUrl": "imageUrl",
      "profiles": "profiles",
      "files": "files",
      "mode": "mode",
      "seed": "seed",
      "installOnce": "installOnce",
      "preserve": "preserve"
    },
    "ProgressEvent": {
      "stage": "stage",
      "percent": "percent",
      "message": "status",
      "detail": "extra"
    },
    "LaunchRequest": {
      "profile": "profile",
      "session": "session",
      "login": "login",
      "password": "password",
      "settings": "settings"
    },
    "PresenceUpdate": {
      "details": "details",
      "state": "state",
      "startTimestamp": "startTimestamp",
      "largeImageKey": "largeImageKey",
      "largeImageText": "largeImageText",
      "smallImageKey": "smallImageKey",
      "smallImageText": "smallImageText"
    }
  },
  "restoreReply": {
    "session": "session",
    "account": "profile"
  },
  "events": {
    "progress": "launcher://progress",
    "progressAlt": "launcher-progress",
    "gameRunning": "game-state-change",
    "log": "launcher://log"
  },
  "answers": {
    "twoFactorRequired": "TOTP_REQUIRED"
  },
  "stages": {
    "install": "install",
    "ready": "ready",
    "auth": "auth",
    "launch": "launch"
  },
  "windows": {
    "main": "main",
    "console": "debug-console"
  },
  "defaults": {
    "language": "ru",
    "theme": "plovark-dark"
  }
};
/* protocol:end */

function freeze(value) {
  if (value && typeof value === "object") {
    Object.values(value).forEach(freeze);
    Object.freeze(value);
  }
  return value;
}

export const protocol = freeze(table);
export const commands = protocol.commands;
export const args = protocol.args;
export const records = protocol.records;
export const restoreReply = protocol.restoreReply;
export const events = protocol.events;
export const answers = protocol.answers;
export const stages = protocol.stages;
export const windows = protocol.windows;
export const defaults = protocol.defaults;
