package ru.plovark.demo.loader;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.io.UnsupportedEncodingException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;

/**
 * The demo mod loader: the main class of a loader version document that inherits from the
 * game's own document. Its document names the game's main class in a JVM option; the game
 * itself comes from the parent document's jar, so both halves of the merged document must
 * reach the command line.
 */
public final class KnotClient {
  /** Set by the loader document's JVM arguments. */
  public static final String GAME_MAIN_PROPERTY = "ru.plovark.demo.loader.gameMain";

  private static final String TAG = "[demo-loader] ";

  private KnotClient() {}

  public static void main(String[] args) throws Throwable {
    PrintStream out = utf8(FileDescriptor.out);
    PrintStream err = utf8(FileDescriptor.err);
    String gameMain = System.getProperty(GAME_MAIN_PROPERTY);
    if (gameMain == null || gameMain.trim().isEmpty()) {
      err.println(TAG + "Ошибка: не задан главный класс игры (-D" + GAME_MAIN_PROPERTY
          + "); аргументы JVM из документа загрузчика не дошли до игры");
      System.exit(6);
    }
    Class<?> game;
    try {
      game = Class.forName(gameMain.trim());
    } catch (ClassNotFoundException e) {
      err.println(TAG + "Ошибка: класс игры " + gameMain
          + " не найден в пути классов; нет jar-файла родительской версии");
      System.exit(7);
      return;
    }
    out.println(TAG + "Загрузчик 0.15.11 запускает " + gameMain);
    Method main = game.getMethod("main", String[].class);
    try {
      main.invoke(null, (Object) args);
    } catch (InvocationTargetException e) {
      throw e.getCause();
    }
  }

  private static PrintStream utf8(FileDescriptor fd) {
    try {
      return new PrintStream(new FileOutputStream(fd), true, "UTF-8");
    } catch (UnsupportedEncodingException e) {
      throw new IllegalStateException(e);
    }
  }
}
