package ru.plovark.demo.options;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The game's command line: "--name value" pairs in order, and whatever does not fit that
 * form. Lives in a library jar of its own, so a class path without the libraries fails.
 */
public final class GameOptions {
  private final Map<String, String> values = new LinkedHashMap<String, String>();
  private final List<String> loose = new ArrayList<String>();

  private GameOptions() {}

  public static GameOptions parse(String[] args) {
    GameOptions options = new GameOptions();
    for (int i = 0; i < args.length; i++) {
      String arg = args[i];
      if (arg.startsWith("--") && arg.length() > 2) {
        String value = i + 1 < args.length && !args[i + 1].startsWith("--") ? args[++i] : "";
        options.values.put(arg.substring(2), value);
      } else {
        options.loose.add(arg);
      }
    }
    return options;
  }

  /** The value of "--name", or null when the option is missing or empty. */
  public String get(String name) {
    String value = values.get(name);
    return value == null || value.trim().isEmpty() ? null : value;
  }

  public Map<String, String> values() {
    return Collections.unmodifiableMap(values);
  }

  public List<String> loose() {
    return Collections.unmodifiableList(loose);
  }
}
