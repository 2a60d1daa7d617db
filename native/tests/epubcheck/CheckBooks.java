// Debian's epubcheck on several books in one Java start: starting the Java
// machine and loading epubcheck's schemas costs far more than checking a book.
//
//   java -Xss1024k -cp /usr/share/java/epubcheck.jar CheckBooks.java BOOK.epub...
//
// With books named, checks each and ends with the worst exit status. With
// none, checks each path read from a line of the standard input, so that a
// test run can keep one checker for all its books. After each book's report a
// line "== STATUS PATH" closes it; the reports go to the standard output only.
import com.adobe.epubcheck.tool.EpubChecker;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;

public class CheckBooks {
  static int check(String path) {
    int status = new EpubChecker().run(new String[] {path});
    System.out.println("== " + status + " " + path);
    System.out.flush();
    return status;
  }

  public static void main(String[] args) throws IOException {
    System.setErr(System.out);
    if (args.length > 0) {
      int worst = 0;
      for (String path : args) worst = Math.max(worst, check(path));
      System.exit(worst);
    }
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    for (String line; (line = in.readLine()) != null; ) {
      if (!line.isEmpty()) check(line);
    }
  }
}
