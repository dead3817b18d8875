package ru.plovark.demo.agent;

import java.io.ByteArrayOutputStream;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.io.UnsupportedEncodingException;
import java.lang.instrument.Instrumentation;
import java.net.HttpURLConnection;
import java.net.URL;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The demo's auxiliary jar, loaded into the game as a Java agent. Its argument is the
 * address of the sign-in service the game should use: the agent checks that it is one
 * (its root answers with the service's metadata) and hands it to the game through a
 * system property. A wrong argument stops the game before it starts.
 */
public final class Agent {
  /** Read by the demo game. */
  public static final String API_ROOT_PROPERTY = "ru.plovark.demo.agent.apiRoot";

  private static final String TAG = "[demo-agent] ";
  private static final Pattern SERVER_NAME =
      Pattern.compile("\"serverName\"\\s*:\\s*\"([^\"]*)\"");

  private Agent() {}

  public static void premain(String argument, Instrumentation instrumentation) {
    PrintStream out = utf8(FileDescriptor.out);
    String root = argument == null ? "" : argument.trim();
    String problem = null;
    String serverName = null;
    if (root.isEmpty()) {
      problem = "не задан адрес службы входа (аргумент агента после \"=\")";
    } else if (!root.startsWith("http://") && !root.startsWith("https://")) {
      problem = "аргумент агента должен быть адресом http:// или https://, получено: " + root;
    } else {
      try {
        serverName = fetchServerName(root);
      } catch (IOException e) {
        problem = e.getMessage();
      }
    }
    if (problem != null) {
      PrintStream err = utf8(FileDescriptor.err);
      err.println(TAG + "Ошибка: " + problem);
      err.flush();
      Runtime.getRuntime().halt(8);
    }
    System.setProperty(API_ROOT_PROPERTY, root);
    out.println(TAG + "Агент подключён к службе входа " + root + " (" + serverName + ")");
  }

  private static String fetchServerName(String root) throws IOException {
    HttpURLConnection connection = (HttpURLConnection) new URL(root).openConnection();
    try {
      connection.setConnectTimeout(5_000);
      connection.setReadTimeout(10_000);
      connection.setRequestProperty("Accept", "application/json");
      int status;
      try {
        status = connection.getResponseCode();
      } catch (IOException e) {
        throw new IOException("служба входа " + root + " недоступна: " + e, e);
      }
      if (status != 200) {
        throw new IOException("служба входа " + root + " ответила " + status
            + " вместо описания службы");
      }
      String body = read(connection.getInputStream());
      Matcher name = SERVER_NAME.matcher(body);
      if (!body.contains("\"meta\"") || !name.find()) {
        throw new IOException("по адресу " + root + " нет описания службы входа");
      }
      return name.group(1);
    } finally {
      connection.disconnect();
    }
  }

  private static String read(InputStream stream) throws IOException {
    ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    byte[] buffer = new byte[4096];
    try {
      int n;
      while ((n = stream.read(buffer)) > 0 && bytes.size() < 1 << 16) bytes.write(buffer, 0, n);
    } finally {
      stream.close();
    }
    return new String(bytes.toByteArray(), "UTF-8");
  }

  private static PrintStream utf8(FileDescriptor fd) {
    try {
      return new PrintStream(new FileOutputStream(fd), true, "UTF-8");
    } catch (UnsupportedEncodingException e) {
      throw new IllegalStateException(e);
    }
  }
}
