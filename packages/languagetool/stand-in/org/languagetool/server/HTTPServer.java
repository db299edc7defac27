// A small grammar server for tests and for machines without LanguageTool: it answers the
// requests the grammar engine sends (/v2/languages, /v2/check, /v2/quit) the way LanguageTool's
// HTTP server does, with four real English rules, one of them a style hint without a
// replacement. Offsets and lengths are Java string indices (UTF-16 units), as LanguageTool
// reports them. Listens on 127.0.0.1 only.
package org.languagetool.server;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetSocketAddress;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Executors;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

public final class HTTPServer {
  private record Match(int offset, int length, String message, String shortMessage, String replacement,
                       String ruleId, String categoryId, String categoryName) {}

  private static final Pattern REPEAT = Pattern.compile("\\b(\\p{L}+)(\\s+)(\\1)\\b",
      Pattern.CASE_INSENSITIVE | Pattern.UNICODE_CASE);
  private static final Pattern SENTENCE_START = Pattern.compile("(?:^|[.!?]\\s+)(\\p{Ll}\\p{L}*)");
  private static final Pattern A_VOWEL = Pattern.compile("\\b([aA])(\\s+)([aeiouAEIOU]\\p{L}*)");
  private static final Pattern VERY_UNIQUE = Pattern.compile("\\bvery unique\\b", Pattern.CASE_INSENSITIVE);

  public static void main(String[] args) throws IOException {
    int port = 8081;
    for (int i = 0; i < args.length; i++) {
      if (args[i].equals("--port") && i + 1 < args.length) port = Integer.parseInt(args[++i]);
    }
    HttpServer server = HttpServer.create(new InetSocketAddress("127.0.0.1", port), 16);
    server.setExecutor(Executors.newFixedThreadPool(4));
    server.createContext("/v2/languages", ex -> answer(ex, 200,
        "[{\"name\":\"English\",\"code\":\"en\",\"longCode\":\"en-US\"}]"));
    server.createContext("/v2/check", HTTPServer::check);
    server.createContext("/v2/quit", ex -> {
      answer(ex, 200, "{}");
      new Thread(() -> {
        server.stop(0);
        System.exit(0);
      }).start();
    });
    server.start();
    System.out.println("Server started on 127.0.0.1:" + port);
  }

  private static void check(HttpExchange ex) throws IOException {
    if (!ex.getRequestMethod().equals("POST")) {
      answer(ex, 405, "Error: only POST is supported");
      return;
    }
    Map<String, String> form = parseForm(readAll(ex.getRequestBody()));
    String text = form.get("text");
    String language = form.get("language");
    if (text == null || language == null) {
      answer(ex, 400, "Error: Missing 'text' or 'language' parameter");
      return;
    }
    List<Match> matches = new ArrayList<>();
    Matcher m = REPEAT.matcher(text);
    while (m.find()) {
      matches.add(new Match(m.start(), m.end() - m.start(), "Possible typo: you repeated a word",
          "Word repetition", m.group(1), "ENGLISH_WORD_REPEAT_RULE", "MISC", "Miscellaneous"));
    }
    m = SENTENCE_START.matcher(text);
    while (m.find()) {
      String word = m.group(1);
      String fixed = Character.toUpperCase(word.charAt(0)) + word.substring(1);
      matches.add(new Match(m.start(1), word.length(),
          "This sentence does not start with an uppercase letter.", "Capitalization", fixed,
          "UPPERCASE_SENTENCE_START", "CASING", "Capitalization"));
    }
    m = A_VOWEL.matcher(text);
    while (m.find()) {
      String an = m.group(1).equals("A") ? "An" : "an";
      matches.add(new Match(m.start(1), 1,
          "Use \u201can\u201d instead of \u201ca\u201d if the following word starts with a vowel sound.",
          "Wrong article", an, "EN_A_VS_AN", "MISC", "Miscellaneous"));
    }
    m = VERY_UNIQUE.matcher(text);
    while (m.find()) {
      matches.add(new Match(m.start(), m.end() - m.start(), "\u201cUnique\u201d is absolute: consider a stronger word.",
          "", null, "VERY_UNIQUE", "STYLE", "Style"));
    }
    matches.sort(Comparator.comparingInt(Match::offset));
    StringBuilder out = new StringBuilder();
    out.append("{\"software\":{\"name\":\"LanguageTool\",\"version\":\"6.6\"},\"language\":{\"code\":")
        .append(quote(language)).append("},\"matches\":[");
    for (int i = 0; i < matches.size(); i++) {
      Match x = matches.get(i);
      if (i > 0) out.append(',');
      out.append("{\"message\":").append(quote(x.message()))
          .append(",\"shortMessage\":").append(quote(x.shortMessage()))
          .append(",\"replacements\":[")
          .append(x.replacement() == null ? "" : "{\"value\":" + quote(x.replacement()) + "}").append("]")
          .append(",\"offset\":").append(x.offset())
          .append(",\"length\":").append(x.length())
          .append(",\"rule\":{\"id\":").append(quote(x.ruleId()))
          .append(",\"issueType\":\"grammar\",\"category\":{\"id\":").append(quote(x.categoryId()))
          .append(",\"name\":").append(quote(x.categoryName())).append("}}}");
    }
    out.append("]}");
    answer(ex, 200, out.toString());
  }

  private static String readAll(InputStream in) throws IOException {
    ByteArrayOutputStream buf = new ByteArrayOutputStream();
    in.transferTo(buf);
    return buf.toString(StandardCharsets.UTF_8);
  }

  private static Map<String, String> parseForm(String body) {
    Map<String, String> out = new HashMap<>();
    for (String pair : body.split("&")) {
      if (pair.isEmpty()) continue;
      int eq = pair.indexOf('=');
      String key = eq < 0 ? pair : pair.substring(0, eq);
      String value = eq < 0 ? "" : pair.substring(eq + 1);
      out.put(URLDecoder.decode(key, StandardCharsets.UTF_8), URLDecoder.decode(value, StandardCharsets.UTF_8));
    }
    return out;
  }

  private static String quote(String s) {
    StringBuilder b = new StringBuilder("\"");
    for (char c : s.toCharArray()) {
      switch (c) {
        case '"' -> b.append("\\\"");
        case '\\' -> b.append("\\\\");
        case '\n' -> b.append("\\n");
        case '\r' -> b.append("\\r");
        case '\t' -> b.append("\\t");
        default -> {
          if (c < 0x20) b.append(String.format("\\u%04x", (int) c));
          else b.append(c);
        }
      }
    }
    return b.append('"').toString();
  }

  private static void answer(HttpExchange ex, int status, String body) throws IOException {
    byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
    ex.getResponseHeaders().set("Content-Type", "application/json; charset=UTF-8");
    ex.sendResponseHeaders(status, bytes.length);
    try (OutputStream os = ex.getResponseBody()) {
      os.write(bytes);
    }
  }
}
