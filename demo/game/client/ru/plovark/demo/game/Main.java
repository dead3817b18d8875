package ru.plovark.demo.game;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.UnsupportedEncodingException;
import java.net.HttpURLConnection;
import java.net.URL;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import ru.plovark.demo.options.GameOptions;

/**
 * The demo game: opens no window, prints what it was started with, checks that the
 * launcher prepared it properly (agent, natives, a valid session) and then runs until it
 * is stopped. Every check that fails ends it with a message saying what is wrong.
 */
public final class Main {
  /** Set by the demo agent to the address of the sign-in service it was given. */
  public static final String AGENT_PROPERTY = "ru.plovark.demo.agent.apiRoot";
  /** The native library that the launcher unpacks from the natives jar. */
  public static final String NATIVE_LIBRARY = "demo-natives";

  static final int EXIT_OPTIONS = 2;
  static final int EXIT_SESSION = 3;
  static final int EXIT_AGENT = 4;
  static final int EXIT_NATIVES = 5;

  private static final String TAG = "[demo-game] ";
  private static final List<String> REQUIRED =
      Arrays.asList("username", "version", "gameDir", "uuid", "accessToken");
  private static final PrintStream out = utf8(FileDescriptor.out);
  private static final PrintStream err = utf8(FileDescriptor.err);

  private Main() {}

  public static void main(String[] args) {
    int failure = prepare(args);
    if (failure != 0) {
      out.flush();
      err.flush();
      System.exit(failure);
    }
    Runtime.getRuntime()
        .addShutdownHook(
            new Thread() {
              @Override
              public void run() {
                out.println(TAG + "Игра остановлена");
              }
            });
    while (true) {
      try {
        Thread.sleep(60_000L);
      } catch (InterruptedException e) {
        return;
      }
    }
  }

  /** Runs the start-up checks; 0 when the game may run, otherwise its exit status. */
  static int prepare(String[] args) {
    GameOptions options = GameOptions.parse(args);
    out.println(TAG + "Демо-игра запускается, аргументов: " + args.length);
    printArguments(args);

    for (String name : REQUIRED) {
      if (options.get(name) == null) {
        return fail(EXIT_OPTIONS, "не передан параметр --" + name + "; запускайте игру из лаунчера");
      }
    }
    for (Map.Entry<String, String> option : options.values().entrySet()) {
      if (option.getValue().contains("${")) {
        out.println(TAG + "Внимание: в --" + option.getKey() + " осталась неподставленная метка "
            + option.getValue());
      }
    }

    String apiRoot = System.getProperty(AGENT_PROPERTY);
    if (apiRoot == null) {
      return fail(EXIT_AGENT, "вспомогательный модуль (Java-агент) не загружен; запускайте игру из лаунчера");
    }
    out.println(TAG + "Java-агент загружен, служба входа " + apiRoot);

    File natives = findNativeLibrary();
    if (natives == null) {
      return fail(EXIT_NATIVES, "нет нативной библиотеки " + System.mapLibraryName(NATIVE_LIBRARY)
          + " в java.library.path (" + System.getProperty("java.library.path") + ")");
    }
    out.println(TAG + "Нативная библиотека: " + natives);

    String problem = checkSession(apiRoot, options);
    if (problem != null) return fail(EXIT_SESSION, problem);

    String logging = System.getProperty("log4j.configurationFile");
    if (logging != null) out.println(TAG + "Настройка журнала: " + logging);
    out.println(TAG + "Java " + System.getProperty("java.version") + " из "
        + System.getProperty("java.home"));
    out.println(TAG + "Моды: " + listMods(new File(options.get("gameDir"), "mods")));
    out.println(TAG + "Игра идёт: игрок " + options.get("username") + ", версия "
        + options.get("version") + ", папка " + options.get("gameDir")
        + ". Остановите её из лаунчера.");
    return 0;
  }

  private static int fail(int status, String message) {
    err.println(TAG + "Ошибка: " + message);
    return status;
  }

  /** One line per argument; the access token is never printed. */
  private static void printArguments(String[] args) {
    for (int i = 0; i < args.length; i++) {
      boolean secret = i > 0 && "--accessToken".equals(args[i - 1]);
      out.println(TAG + "  " + (secret ? "***" : args[i]));
    }
  }

  private static File findNativeLibrary() {
    String path = System.getProperty("java.library.path", "");
    String name = System.mapLibraryName(NATIVE_LIBRARY);
    for (String folder : path.split(File.pathSeparator)) {
      if (folder.isEmpty()) continue;
      File candidate = new File(folder, name);
      if (candidate.isFile()) return candidate;
    }
    return null;
  }

  /** Asks the sign-in service whether the session belongs to this player; null when it does. */
  private static String checkSession(String apiRoot, GameOptions options) {
    String body = "{\"accessToken\":" + quote(options.get("accessToken")) + ",\"uuid\":"
        + quote(options.get("uuid")) + ",\"username\":" + quote(options.get("username")) + "}";
    HttpURLConnection connection = null;
    try {
      URL url = new URL(stripSlash(apiRoot) + "/authserver/validate");
      connection = (HttpURLConnection) url.openConnection();
      connection.setConnectTimeout(5_000);
      connection.setReadTimeout(10_000);
      connection.setRequestMethod("POST");
      connection.setDoOutput(true);
      connection.setRequestProperty("Content-Type", "application/json; charset=utf-8");
      OutputStream stream = connection.getOutputStream();
      stream.write(body.getBytes("UTF-8"));
      stream.close();
      int status = connection.getResponseCode();
      if (status == 204 || status == 200) {
        out.println(TAG + "Сессия игрока " + options.get("username") + " подтверждена");
        return null;
      }
      return "сессия игрока " + options.get("username") + " недействительна (служба входа ответила "
          + status + ": " + readError(connection) + "); войдите в лаунчер заново";
    } catch (IOException e) {
      return "не удалось проверить сессию в службе входа " + apiRoot + ": " + e;
    } finally {
      if (connection != null) connection.disconnect();
    }
  }

  private static String readError(HttpURLConnection connection) throws IOException {
    InputStream stream = connection.getErrorStream();
    if (stream == null) return "без пояснения";
    ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    byte[] buffer = new byte[4096];
    int n;
    while ((n = stream.read(buffer)) > 0 && bytes.size() < 4096) bytes.write(buffer, 0, n);
    stream.close();
    return new String(bytes.toByteArray(), "UTF-8");
  }

  private static String listMods(File folder) {
    String[] names = folder.list();
    if (names == null || names.length == 0) return "нет";
    List<String> sorted = new ArrayList<String>(Arrays.asList(names));
    Collections.sort(sorted);
    StringBuilder text = new StringBuilder();
    for (String name : sorted) text.append(text.length() == 0 ? "" : ", ").append(name);
    return text.toString();
  }

  private static String stripSlash(String text) {
    return text.endsWith("/") ? text.substring(0, text.length() - 1) : text;
  }

  static String quote(String text) {
    StringBuilder json = new StringBuilder("\"");
    for (char c : text.toCharArray()) {
      if (c == '"' || c == '\\') {
        json.append('\\').append(c);
      } else if (c < 0x20) {
        json.append(String.format("\\u%04x", (int) c));
      } else {
        json.append(c);
      }
    }
    return json.append('"').toString();
  }

  private static PrintStream utf8(FileDescriptor fd) {
    try {
      return new PrintStream(new FileOutputStream(fd), true, "UTF-8");
    } catch (UnsupportedEncodingException e) {
      throw new IllegalStateException(e);
    }
  }
}
