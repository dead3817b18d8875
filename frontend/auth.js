// Sign-in (with the one-time code step), registration and the signed-out screen.
import { $ } from "./dom.js";
import { invoke } from "./ipc.js";
import { answers, args, commands, records } from "./protocol.js";
import { t } from "./i18n.js";
import { runAction, setMessage } from "./ui.js";

const L = records.LoginRequest;
const R = records.RegisterRequest;
const SI = records.SignInResult;

let onSignedIn = () => {};
// The sign-in waiting for its one-time code.
let pending = null;

function showForm(id) {
  for (const form of ["#signin-form", "#code-form", "#register-form"]) $(form).hidden = form !== id;
  const first = $(id).querySelector("input:not([type=checkbox])");
  if (first) {
    const empty = [...$(id).querySelectorAll("input.input")].find((input) => !input.value);
    (empty || first).focus();
  }
}

export function showSignIn({ notice = "", kind = "success" } = {}) {
  pending = null;
  $("#code-input").value = "";
  setMessage($("#signin-notice"), notice, kind);
  showForm("#signin-form");
}

async function signIn(request, { button, status, error }) {
  const onError = (text) => setMessage(error, text === answers.twoFactorRequired ? t("code.needCode") : text);
  const result = await runAction({ button, status, onError }, () => invoke(commands.login, { [args.request]: request }));
  if (result) {
    pending = null;
    $("#signin-password").value = "";
    $("#code-input").value = "";
    onSignedIn(result[SI.session], result[SI.account]);
  }
  return result;
}

export function initAuth(signedIn) {
  onSignedIn = signedIn;

  $("#signin-reveal").addEventListener("click", () => {
    const input = $("#signin-password");
    const reveal = input.type === "password";
    input.type = reveal ? "text" : "password";
    const button = $("#signin-reveal");
    button.setAttribute("aria-pressed", String(reveal));
    button.querySelector("use").setAttribute("href", reveal ? "#i-eye-off" : "#i-eye");
    const label = t(reveal ? "signin.hidePassword" : "signin.showPassword");
    button.title = label;
    button.setAttribute("aria-label", label);
  });

  $("#signin-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const login = $("#signin-login").value;
    const password = $("#signin-password").value;
    const error = $("#signin-error");
    setMessage($("#signin-notice"), "");
    if (!login.trim() || !password) {
      setMessage(error, t(!login.trim() ? "signin.needLogin" : "signin.needPassword"));
      (!login.trim() ? $("#signin-login") : $("#signin-password")).focus();
      return;
    }
    const request = { [L.login]: login, [L.password]: password, [L.remember]: $("#signin-remember").checked, [L.code]: null };
    const button = $("#signin-submit");
    let needsCode = false;
    await runAction(
      {
        button,
        status: $("#signin-status"),
        onError: (text) => {
          if (text === answers.twoFactorRequired) needsCode = true;
          else setMessage(error, text);
        },
      },
      async () => {
        const result = await invoke(commands.login, { [args.request]: request });
        pending = null;
        $("#signin-password").value = "";
        onSignedIn(result[SI.session], result[SI.account]);
      },
    );
    if (needsCode) {
      pending = request;
      $("#code-subtitle").textContent = t("code.subtitle", { login });
      setMessage($("#code-error"), "");
      showForm("#code-form");
    }
  });

  $("#code-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const code = $("#code-input").value.replace(/\s+/g, "");
    const error = $("#code-error");
    if (!pending) {
      showSignIn();
      return;
    }
    if (!code) {
      setMessage(error, t("code.needCode"));
      $("#code-input").focus();
      return;
    }
    await signIn({ ...pending, [L.code]: code }, { button: $("#code-submit"), status: $("#code-status"), error });
    if (pending) $("#code-input").select();
  });
  $("#code-back").addEventListener("click", () => showSignIn());

  $("#to-register").addEventListener("click", () => {
    setMessage($("#register-error"), "");
    showForm("#register-form");
  });
  $("#to-signin").addEventListener("click", () => showSignIn());

  $("#register-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const login = $("#register-login").value;
    const email = $("#register-email").value;
    const password = $("#register-password").value;
    const confirm = $("#register-confirm").value;
    const error = $("#register-error");
    const problem = !login.trim()
      ? ["register.needNickname", "#register-login"]
      : !/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email.trim())
        ? ["register.needEmail", "#register-email"]
        : !password
          ? ["register.needPassword", "#register-password"]
          : password !== confirm
            ? ["register.mismatch", "#register-confirm"]
            : null;
    if (problem) {
      setMessage(error, t(problem[0]));
      $(problem[1]).focus();
      return;
    }
    const request = { [R.login]: login.trim(), [R.email]: email.trim(), [R.password]: password, [R.confirmPassword]: confirm };
    const done = await runAction(
      { button: $("#register-submit"), status: $("#register-status"), error },
      () => invoke(commands.register, { [args.request]: request }).then(() => true),
    );
    if (done) {
      $("#register-password").value = "";
      $("#register-confirm").value = "";
      $("#signin-login").value = login.trim();
      $("#signin-password").value = "";
      showSignIn({ notice: t("register.done") });
    }
  });
}
