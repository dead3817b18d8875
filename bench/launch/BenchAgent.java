// The Java agent of the launch benchmark: loaded before the game, as the launcher's own
// agent is, and doing nothing.
public final class BenchAgent {
  public static void premain(String argument) {}
}
