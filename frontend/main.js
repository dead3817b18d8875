import { invoke } from "./ipc.js";

const version = document.getElementById("version");

invoke("get_app_version")
  .then((text) => {
    version.textContent = `Version ${text}`;
  })
  .catch((error) => {
    version.textContent = String(error);
  });
