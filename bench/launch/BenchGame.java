// The game of the launch benchmark. Its first statement reads the clock; then it writes
// that time, its working folder and its own command line (NUL-separated, as the kernel
// keeps it) to the file the "bench.stamp" property names, and ends.
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.time.Instant;

public final class BenchGame {
  public static void main(String[] args) throws Exception {
    Instant started = Instant.now();
    Path stamp = Path.of(System.getProperty("bench.stamp"));
    byte[] commandLine = Files.readAllBytes(Path.of("/proc/self/cmdline"));
    String text = started.getEpochSecond() + "." + String.format("%09d", started.getNano()) + "\n"
        + System.getProperty("user.dir") + "\n" + new String(commandLine, StandardCharsets.UTF_8);
    Path part = Path.of(stamp + ".part");
    Files.writeString(part, text, StandardCharsets.UTF_8);
    Files.move(part, stamp, StandardCopyOption.ATOMIC_MOVE);
  }
}
