// Each window of the launcher opens this page; the window's label picks what it shows.
import { windowLabel } from "./ipc.js";
import { windows } from "./protocol.js";

const view = windowLabel() === windows.console ? import("./console-view.js") : import("./launcher.js");
view.then((module) => module.start());
