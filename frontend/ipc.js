// The page's road to the native side: named commands with a JSON object of arguments.
// The window provides window.__LAUNCHER_IPC__ with invoke(command, args) -> Promise.

function bridge() {
  const ipc = window.__LAUNCHER_IPC__;
  if (!ipc) throw new Error("the native bridge is not available");
  return ipc;
}

export function invoke(command, args = {}) {
  try {
    return Promise.resolve(bridge().invoke(command, args));
  } catch (error) {
    return Promise.reject(error);
  }
}
