// quenbo-messages: the stand-in for the phone and the Messages app on Linux.
//
// It keeps a Messages database (chat.db) with the real schema in the data
// folder: "init" creates it with a self-chat, "send", "tapback" and "reply"
// add what the phone writes into the self-chat, "show" prints the chat, and
// the three handlers "sendtochat", "sendfiletochat" and "sendtohandle" add a
// message as the Messages app records one sent from this computer (people
// may give the text as an argument, or on standard input after "--stdin", so
// that any text arrives as it is). "serve" keeps running and takes one
// handler call after the other on standard input, each framed by the lengths
// of its two arguments: the program keeps one such helper for its replies.
// It keeps the database open between calls and opens it again when the file
// at the path is replaced or made anew.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/messages/attributed_body_decoder.hpp"
#include "core/messages/chat_message.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date_format.hpp"
#include "support/file_identity.hpp"
#include "support/paths.hpp"
#include "support/standard_streams.hpp"
#include "support/text.hpp"
#include "platform/messages/messages_database.hpp"

namespace pavisk {
namespace {

// Three bytes in UTF-8, so visibleText erases by the view's size; removing a single char would
// leave broken UTF-8 behind.
constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";  // U+FFFC

// A call the user got wrong, as against one that failed. main prints the usage for it and exits
// with 2. serve answers "error 2" and keeps its open database, where other exceptions give 1 and
// drop it.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const char* const kUsage =
    "usage: quenbo-messages [--db PATH] COMMAND ...\n"
    "\n"
    "The phone's side:\n"
    "  init HANDLE                    create chat.db with a self-chat for HANDLE\n"
    "  send [--image FILE]... [--voice FILE] [--body-only] [--stdin | TEXT]\n"
    "                                 add a message to the self-chat; prints its GUID\n"
    "  tapback KIND GUID              react to a message: love, like, dislike, laugh,\n"
    "                                 emphasize or question\n"
    "  reply GUID TEXT                answer a message inline\n"
    "  show                           print the self-chat with the program's replies\n"
    "\n"
    "The Messages app's side (what the program runs to send):\n"
    "  sendtochat CHAT-GUID TEXT\n"
    "  sendtochat --stdin CHAT-GUID\n"
    "  sendfiletochat CHAT-GUID PATH\n"
    "  sendtohandle HANDLE TEXT\n"
    "  serve                          take handler calls on standard input until its\n"
    "                                 end: each a line \"HANDLER N1 N2\" and then N1 bytes\n"
    "                                 of the first argument and N2 of the second;\n"
    "                                 answers each with a line \"ok GUID\" or\n"
    "                                 \"error STATUS MESSAGE\"\n"
    "  sendtohandle --stdin HANDLE\n"
    "\n"
    "  --stdin reads the text from standard input, byte for byte up to its end\n"
    "  (any text, NUL and control characters included).\n"
    "\n"
    "  version                        print the version\n"
    "\n"
    "The database is Messages/chat.db in the data folder ($QUENBO_HOME when set).\n";

int64_t nowNanos() {
  return AppleDate::toNanos(SystemClock::shared().now());
}

// "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz"; a name without an extension gives an empty
// string. The dot is cut off because the table in describeFile is written without it.
std::string lowercaseExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty())
    extension.erase(0, 1);
  return text::lowercased(extension);
}

// Everything on standard input, as it is.
std::string standardInput() {
  // Stream buffer iterators take raw bytes, so spaces, line breaks and NULs survive, which
  // formatted reading would skip or split at. The extra parentheses keep the line from being
  // parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (std::cin.bad())
    throw std::runtime_error("couldn't read standard input");
  return text;
}

// The arguments of a handler that takes one value and a text: the text is
// the last argument, or standard input after "--stdin".
std::pair<std::string, std::string> valueAndText(const std::vector<std::string>& args,
                                                 std::string_view usage) {
  // Tested before the plain form, since both have two arguments: "--stdin X" is the value X with
  // its text on standard input, never the value "--stdin" with the text X.
  if (args.size() == 2 && args[0] == "--stdin")
    return {args[1], standardInput()};
  // The text must be one argument. Unlike send and reply, the handlers don't join words, so an
  // unquoted text of two words ends in the usage error.
  if (args.size() == 2)
    return {args[0], args[1]};
  throw UsageError("usage: " + std::string(usage));
}

// The MIME type and uniform type identifier Messages records for a file.
NewAttachment describeFile(const std::filesystem::path& file) {
  struct Kind {
    std::string_view extension, mime, uti;
  };
  // Extensions are compared exactly with the lower-cased one, so entries must be lower case and
  // have no dot. send also relies on the "audio/" prefix here to tell which voice files need
  // another type.
  static constexpr Kind kinds[] = {
      {"jpg", "image/jpeg", "public.jpeg"},
      {"jpeg", "image/jpeg", "public.jpeg"},
      {"png", "image/png", "public.png"},
      {"heic", "image/heic", "public.heic"},
      {"heif", "image/heif", "public.heif"},
      {"gif", "image/gif", "com.compuserve.gif"},
      {"webp", "image/webp", "org.webmproject.webp"},
      {"tif", "image/tiff", "public.tiff"},
      {"tiff", "image/tiff", "public.tiff"},
      {"caf", "audio/x-caf", "com.apple.coreaudio-format"},
      {"m4a", "audio/x-m4a", "com.apple.m4a-audio"},
      {"wav", "audio/vnd.wave", "com.microsoft.waveform-audio"},
      {"mp3", "audio/mpeg", "public.mp3"},
      {"ogg", "audio/ogg", "org.xiph.ogg-audio"},
      {"opus", "audio/ogg", "org.xiph.ogg-audio"},
      {"pdf", "application/pdf", "com.adobe.pdf"},
      {"txt", "text/plain", "public.plain-text"},
      {"json", "application/json", "public.json"},
      {"shortcut", "", "com.apple.shortcut"},
  };
  NewAttachment attachment;
  attachment.source = file;
  const std::string extension = lowercaseExtension(file);
  for (const Kind& kind : kinds) {
    if (kind.extension == extension) {
      attachment.mimeType = std::string(kind.mime);
      attachment.uti = std::string(kind.uti);
      return attachment;
    }
  }
  // An unlisted or absent extension still makes an attachment: it gets this general identifier,
  // and mimeType keeps its default.
  attachment.uti = "public.data";
  return attachment;
}

// Refuses directories as well as missing files. With the error_code overload a path that can't be
// examined counts as no file instead of throwing its own error. The result is absolute, so it no
// longer depends on the working directory.
std::filesystem::path existingFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    throw std::runtime_error("no file at " + path);
  return std::filesystem::absolute(path);
}

// Takes the database's first chat as the self-chat, so the phone's commands need init to have run.
// The failure is a runtime error, giving status 1 without the usage text.
MessagesChat selfChat(MessagesDatabase& db) {
  const auto chat = db.firstChat();
  if (!chat)
    throw std::runtime_error(db.path().string() +
                             " has no chat (run \"quenbo-messages init HANDLE\")");
  return *chat;
}

// The text a reader sees: the text column, else the attributed body's text,
// without attachment placeholders.
std::string visibleText(const StoredMessage& message) {
  // An empty text column is treated like an absent one. A column holding just a placeholder isn't
  // empty, so the body is not decoded then and the result ends up empty.
  std::string result = message.text.value_or("");
  if (result.empty() && message.attributedBody)
    result = AttributedBodyDecoder::decode(*message.attributedBody).value_or("");
  // Each pass removes one placeholder and searches again from the start, so the loop ends when
  // none is left. A placeholder followed by " hi" becomes " hi", then "hi" after trimming.
  for (auto at = result.find(kObjectReplacement); at != std::string::npos;
       at = result.find(kObjectReplacement))
    result.erase(at, kObjectReplacement.size());
  return text::trimWhitespaceAndNewlines(result);
}

// The tapback kinds the phone offers, with Messages' associated types.
struct TapbackKind {
  // The word on the command line, matched exactly: "Love" is not accepted.
  std::string_view name;
  int type;
  // Opens the message text that tapback writes, before the quoted target.
  std::string_view verb;
};
constexpr TapbackKind kTapbacks[] = {
    {"love", 2000, "Loved"},           {"like", 2001, "Liked"},
    {"dislike", 2002, "Disliked"},     {"laugh", 2003, "Laughed at"},
    {"emphasize", 2004, "Emphasized"}, {"question", 2005, "Questioned"},
};

// One command line's work. Public commands return the exit status and report failure by throwing.
// The phone's commands open the database for themselves, while the handlers share the connection
// in kept_, so that serve can reuse it from call to call.
class Tool {
 public:
  explicit Tool(std::filesystem::path database) : path_(std::move(database)) {}

  int init(const std::vector<std::string>& args) {
    expectCount(args, 1, "init HANDLE");
    const std::string handle = text::trimWhitespaceAndNewlines(args[0]);
    // Checked before create, so a blank handle leaves no database behind.
    if (handle.empty())
      throw UsageError("init needs a handle (a phone number or an e-mail address)");
    auto db = MessagesDatabase::create(path_);
    const MessagesChat chat = db->ensureChat(handle);
    std::cout << "Messages database " << db->path().string() << "\nself-chat " << chat.guid << "\n";
    return 0;
  }

  // Options are read up to the first word that isn't one; that word and everything after it is the
  // text. In "--image a.png hello --voice x" the text is "hello --voice x". All arguments and
  // files are checked before the database is opened, so a bad command line writes nothing.
  int send(const std::vector<std::string>& args) {
    NewMessage message = phoneMessage();
    std::optional<std::string> textValue;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (arg == "--image" || arg == "--voice") {
        if (i + 1 >= args.size())
          throw UsageError(arg + " needs a file");
        // The increment steps over the file name, so the loop doesn't take it for the text. A
        // missing file throws here, before anything is written.
        NewAttachment attachment = describeFile(existingFile(args[++i]));
        if (arg == "--voice") {
          // A voice file the table doesn't know as audio gets a type built from its extension:
          // "note.amr" becomes "audio/amr". "note.caf" keeps "audio/x-caf".
          if (!attachment.mimeType.starts_with("audio/")) {
            attachment.mimeType = "audio/" + lowercaseExtension(attachment.source);
            attachment.uti = "public.audio";
          }
          // Replaces the file's own name in the message: "note.caf" is shown as "Audio
          // Message.caf".
          attachment.transferName = "Audio Message." + lowercaseExtension(attachment.source);
          message.isAudioMessage = true;
        }
        message.attachments.push_back(std::move(attachment));
      } else if (arg == "--body-only") {
        message.textOnlyInBody = true;
      } else if (arg == "--stdin") {
        // Must be the last argument, because the whole input becomes the text. The check comes
        // before the read, so a wrong command line fails at once instead of waiting for input.
        if (i + 1 < args.size())
          throw UsageError("--stdin takes the text from standard input, not from " + args[i + 1]);
        textValue = standardInput();
      } else if (arg == "--") {
        // Lets a text begin with dashes: "-- --help me" sends "--help me". With nothing after it
        // the text stays absent, which is accepted only when there is an attachment.
        if (i + 1 < args.size())
          textValue = joinFrom(args, i + 1);
        break;
      } else if (arg.starts_with("--")) {
        throw UsageError("unknown option " + arg);
      } else {
        textValue = joinFrom(args, i);
        break;
      }
    }
    // Tests whether a text was given, not whether it has characters: an empty argument or empty
    // standard input still counts as one.
    if (!textValue && message.attachments.empty())
      throw UsageError("send needs a text or a file");
    message.text = textValue;
    auto db = MessagesDatabase::open(path_);
    return printWritten(db->append(selfChat(*db), message));
  }

  int tapback(const std::vector<std::string>& args) {
    expectCount(args, 2, "tapback KIND GUID");
    const auto kind = std::find_if(std::begin(kTapbacks), std::end(kTapbacks),
                                   [&](const TapbackKind& k) { return k.name == args[0]; });
    if (kind == std::end(kTapbacks))
      throw UsageError("unknown tapback " + args[0] +
                       " (love, like, dislike, laugh, emphasize or question)");
    auto db = MessagesDatabase::open(path_);
    // Looked up before the new message is built, so a reaction to an unknown GUID fails without
    // writing anything.
    const StoredMessage target = existingMessage(*db, args[1]);
    const std::string quoted = visibleText(target);
    NewMessage message = phoneMessage();
    // Love on "Lunch at 12" reads: Loved “Lunch at 12”. A target with no visible text, such as a
    // lone picture, reads: Loved an attachment.
    message.text = std::string(kind->verb) + " " +
                   (quoted.empty() ? std::string("an attachment") : "“" + quoted + "”");
    message.associatedMessageType = kind->type;
    message.associatedMessageGUID = "p:0/" + target.guid;
    return printWritten(db->append(selfChat(*db), message));
  }

  int reply(const std::vector<std::string>& args) {
    // A lower bound and not expectCount, as the text may be several words: "reply G see you"
    // answers "see you". No options are read here, so a word starting with dashes is part of the
    // text.
    if (args.size() < 2)
      throw UsageError("usage: reply GUID TEXT");
    auto db = MessagesDatabase::open(path_);
    const StoredMessage target = existingMessage(*db, args[0]);
    NewMessage message = phoneMessage();
    message.text = joinFrom(args, 1);
    message.threadOriginatorGUID = target.guid;
    return printWritten(db->append(selfChat(*db), message));
  }

  int show(const std::vector<std::string>& args) {
    expectCount(args, 0, "show");
    auto db = MessagesDatabase::open(path_);
    const MessagesChat chat = selfChat(*db);
    const Calendar calendar = Calendar::current();
    std::cout << "Self-chat " << chat.guid << "\n";
    for (const StoredMessage& message : db->messages(chat)) {
      const std::string value = visibleText(message);
      // The writer is told by the first bytes of the visible text. The from-me flag can't serve,
      // since phoneMessage and computerMessage both set it.
      const bool ownReply =
          value.starts_with("\xF0\x9F\x93\x93") || value.starts_with("\xE2\x97\x86");
      std::cout << "\n"
                << formatDate(AppleDate::from(message.dateNanos), "yyyy-MM-dd HH:mm", calendar)
                << "  " << (ownReply ? "Quenbo" : "me") << "  " << message.guid;
      if (message.associatedMessageType != 0)
        std::cout << "  (tapback " << message.associatedMessageType << " on "
                  << message.associatedMessageGUID.value_or("") << ")";
      if (message.threadOriginatorGUID)
        std::cout << "  (reply to " << *message.threadOriginatorGUID << ")";
      std::cout << "\n";
      if (!value.empty()) {
        std::size_t start = 0;
        // Prints each line of the text indented, empty ones too: "a\n\nb" gives three lines. On
        // the last line end is npos, and substr cuts the oversized length at the end of the text.
        while (start <= value.size()) {
          const std::size_t end = value.find('\n', start);
          std::cout << "  " << value.substr(start, end - start) << "\n";
          if (end == std::string::npos)
            break;
          start = end + 1;
        }
      }
      for (const StoredAttachment& attachment : message.attachments) {
        const std::string mime = attachment.mimeType.value_or("");
        // Goes by the stored MIME type; an attachment without one is labelled "file".
        const char* label = mime.starts_with("audio/")   ? "voice"
                            : mime.starts_with("image/") ? "image"
                                                         : "file";
        std::cout << "  [" << label << ": " << attachment.path << "]\n";
      }
    }
    return 0;
  }

  // Shares textToChat with serve, so a message is recorded alike either way. Here an exception
  // travels on to main and becomes the exit status.
  int sendToChat(const std::vector<std::string>& args) {
    auto [guid, text] = valueAndText(args, "sendtochat CHAT-GUID TEXT | sendtochat --stdin CHAT-GUID");
    return printWritten(textToChat(guid, std::move(text)));
  }

  int sendFileToChat(const std::vector<std::string>& args) {
    expectCount(args, 2, "sendfiletochat CHAT-GUID PATH");
    return printWritten(fileToChat(args[0], args[1]));
  }

  int sendToHandle(const std::vector<std::string>& args) {
    auto [handle, text] = valueAndText(args, "sendtohandle HANDLE TEXT | sendtohandle --stdin HANDLE");
    return printWritten(textToHandle(handle, std::move(text)));
  }

  // Handler calls one after the other from standard input, until its end.
  int serve(const std::vector<std::string>& args) {
    expectCount(args, 0, "serve");
    std::string header;
    // The line break ends the header and isn't counted in the sizes. The arguments follow with
    // nothing between or after them: "sendtochat 3 5", a line break and "abchello" give "abc" and
    // "hello", and the next header starts right there.
    while (std::getline(std::cin, header)) {
      std::string handler;
      std::size_t firstSize = 0;
      std::size_t secondSize = 0;
      // Without valid sizes there is no telling where the next call begins, so serve stops here
      // instead of going on as it does after a failed handler. An empty line counts as a bad
      // header too.
      if (!parseCall(header, handler, firstSize, secondSize)) {
        answer("error 2 a call is \"HANDLER N1 N2\" and its arguments");
        return 2;
      }
      std::string first(firstSize, '\0');
      std::string second(secondSize, '\0');
      // A short read sets the stream's fail state, and the second read is then not tried. A size
      // of zero reads nothing and succeeds.
      if (!std::cin.read(first.data(), static_cast<std::streamsize>(firstSize)) ||
          !std::cin.read(second.data(), static_cast<std::streamsize>(secondSize))) {
        answer("error 2 the input ended inside a call");
        return 2;
      }
      try {
        // Both arguments have been consumed by now, so whatever fails below, even an unknown
        // handler, leaves the input at the next header and the loop can go on.
        WrittenMessage written;
        if (handler == "sendtochat")
          written = textToChat(first, std::move(second));
        else if (handler == "sendfiletochat")
          written = fileToChat(first, second);
        else if (handler == "sendtohandle")
          written = textToHandle(first, std::move(second));
        else
          throw UsageError("unknown handler " + handler);
        answer("ok " + written.guid);
      } catch (const UsageError& error) {
        answer("error 2 " + oneLine(error.what()));
      } catch (const std::exception& error) {
        // Dropped before the answer goes out, so the next call starts with a fresh connection. A
        // usage error, caught above, leaves the connection open.
        kept_.reset();
        answer("error 1 " + oneLine(error.what()));
      }
    }
    // A normal end of input stops getline without the bad state and gives 0; a read error gives 1.
    return std::cin.bad() ? 1 : 0;
  }

 private:
  // The database the handlers write, kept open from one call to the next
  // (opening it reads the whole schema, most of a call's cost). It is opened
  // afresh when the file at the path is another one than it has open
  // (replaced, or made anew) and after a call that failed; a file that is
  // gone fails the call, as a fresh open would. (Closing a connection whose
  // file was replaced leaves the log at the path alone: SQLite sees that its
  // file has moved.)
  MessagesDatabase& database() {
    // Taken before the open below. Should the file be replaced in between, the older identity is
    // kept, and the next call sees a difference and opens again.
    const auto identity = FileIdentity::of(path_);
    // The first test is needed because two absent identities compare equal, which would keep a
    // connection to a file that is gone.
    if (!identity || identity != keptIdentity_)
      kept_.reset();
    // If open throws, kept_ stays null and the next call tries again.
    if (!kept_) {
      kept_ = MessagesDatabase::open(path_);
      keptIdentity_ = identity;
    }
    return *kept_;
  }

  // The chat must exist already: an unknown GUID throws before anything is appended, whereas
  // textToHandle makes a chat when it finds none.
  WrittenMessage textToChat(const std::string& guid, std::string text) {
    MessagesDatabase& db = database();
    const MessagesChat chat = existingChat(db, guid);
    NewMessage message = computerMessage();
    message.text = std::move(text);
    return db.append(chat, message);
  }

  WrittenMessage fileToChat(const std::string& guid, const std::string& path) {
    MessagesDatabase& db = database();
    const MessagesChat chat = existingChat(db, guid);
    NewMessage message = computerMessage();
    // In serve, a relative path is resolved against the helper's working directory, not the
    // caller's.
    message.attachments.push_back(describeFile(existingFile(path)));
    return db.append(chat, message);
  }

  WrittenMessage textToHandle(const std::string& handle, std::string text) {
    MessagesDatabase& db = database();
    std::optional<MessagesChat> chat;
    for (const MessagesChat& candidate : db.chats()) {
      // The first chat that passes both tests is used. A chat of another style is passed over even
      // if its identifier matches.
      if (candidate.style == 45 && HandleNormalizer::matches(handle, candidate.identifier)) {
        chat = candidate;
        break;
      }
    }
    // Reached when no chat matched. The handle is trimmed as in init, so stray spaces don't end up
    // in the new chat.
    if (!chat)
      chat = db.ensureChat(text::trimWhitespaceAndNewlines(handle));
    NewMessage message = computerMessage();
    message.text = std::move(text);
    return db.append(*chat, message);
  }

  // "HANDLER N1 N2": a word and two sizes in decimal.
  static bool parseCall(const std::string& line, std::string& handler, std::size_t& first,
                        std::size_t& second) {
    std::vector<std::string> words;
    std::size_t at = 0;
    // Splits at every single space, so two in a row make an empty word: "sendtochat  3 5" has four
    // words and is refused.
    while (at < line.size()) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      words.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    // Digits alone are allowed, because stoull would also take signs and leading spaces. Twelve
    // digits, at most 999999999999, stay far below its limit, so it can't throw.
    const auto size = [](const std::string& word, std::size_t& value) {
      if (word.empty() || word.size() > 12 ||
          !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
      value = std::stoull(word);
      return true;
    };
    if (words.size() != 3 || words[0].empty())
      return false;
    handler = words[0];
    // The first size may be set even when the second is bad, so the outputs count only when the
    // result is true.
    return size(words[1], first) && size(words[2], second);
  }

  // An error's text on one line.
  static std::string oneLine(std::string text) {
    // A line break inside a message would look to the caller like the end of the answer. Each one
    // becomes a space, so "\r\n" turns into two.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
  }

  // Flushed each time, since the caller waits for this line before it can go on.
  static void answer(const std::string& line) { std::cout << line << "\n" << std::flush; }

  static void expectCount(const std::vector<std::string>& args, std::size_t count,
                          std::string_view usage) {
    if (args.size() != count)
      throw UsageError("usage: " + std::string(usage));
  }

  // Puts words the shell split back together with single spaces: "see" and "you" give "see you".
  // Spaces inside a quoted argument are kept.
  static std::string joinFrom(const std::vector<std::string>& args, std::size_t from) {
    std::string joined;
    for (std::size_t i = from; i < args.size(); ++i) {
      if (i > from)
        joined += " ";
      joined += args[i];
    }
    return joined;
  }

  // The base of every message made here, stamped with the time it is built. It counts as from me
  // because the person at the phone is also the owner of the self-chat.
  static NewMessage phoneMessage() {
    NewMessage message;
    message.isFromMe = true;
    message.sentFromThisComputer = false;
    message.dateNanos = nowNanos();
    return message;
  }

  // Differs from phoneMessage in this one flag, so a change to the common fields there reaches the
  // handlers too.
  static NewMessage computerMessage() {
    NewMessage message = phoneMessage();
    message.sentFromThisComputer = true;
    return message;
  }

  static StoredMessage existingMessage(MessagesDatabase& db, const std::string& guid) {
    auto message = db.message(guid);
    if (!message)
      throw std::runtime_error("no message with the GUID " + guid);
    return *message;
  }

  // Under serve the message reaches the caller as an "error 1" line, and the failed call also
  // costs the kept connection.
  static MessagesChat existingChat(MessagesDatabase& db, const std::string& guid) {
    auto chat = db.chat(guid);
    if (!chat)
      throw std::runtime_error("Can't get chat id \"" + guid + "\"");
    return *chat;
  }

  // Prints the GUID and nothing else, so a script can capture it and hand it to tapback or reply.
  static int printWritten(const WrittenMessage& written) {
    std::cout << written.guid << "\n";
    return 0;
  }

  std::filesystem::path path_;
  // Null until the first handler call and again after a failed one; go through database() instead
  // of using it directly.
  std::unique_ptr<MessagesDatabase> kept_;
  // Belongs to the connection in kept_ and means nothing while that is null.
  std::optional<FileIdentity> keptIdentity_;
};

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::filesystem::path database = paths::messagesDatabase();
  std::size_t at = 0;
  // Only options before the command are read here; later ones, such as send's "--stdin", are left
  // to the command. If "--db" is repeated, the last path wins.
  while (at < args.size() && args[at].starts_with("--")) {
    if (args[at] == "--db" && at + 1 < args.size()) {
      database = args[at + 1];
      at += 2;
    } else if (args[at] == "--help") {
      std::cout << kUsage;
      return 0;
    } else {
      throw UsageError("unknown option " + args[at]);
    }
  }
  if (at >= args.size())
    throw UsageError("no command");
  const std::string command = args[at];
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                      args.end());
  // Only stores the path, so "version" and an unknown command touch no database.
  Tool tool(database);
  if (command == "version") {
    std::cout << "quenbo-messages " << QUENBO_VERSION << "\n";
    return 0;
  }
  if (command == "init")
    return tool.init(rest);
  if (command == "send")
    return tool.send(rest);
  if (command == "tapback")
    return tool.tapback(rest);
  if (command == "reply")
    return tool.reply(rest);
  if (command == "show")
    return tool.show(rest);
  if (command == "sendtochat")
    return tool.sendToChat(rest);
  if (command == "sendfiletochat")
    return tool.sendFileToChat(rest);
  if (command == "sendtohandle")
    return tool.sendToHandle(rest);
  if (command == "serve")
    return tool.serve(rest);
  throw UsageError("unknown command " + command);
}

}  // namespace
}  // namespace pavisk

// The mask takes all group and other permissions from files and folders made after it is set, so
// it has to come before run: a file requested with 0666 gets 0600, a folder with 0777 gets 0700.
int main(int argc, char** argv) {
  // Before anything is opened: chat.db and the attachments take no standard
  // stream's number.
  pavisk::openClosedStandardStreams();
  // The chat is the user's own: what the stand-in makes (the Messages
  // folder, chat.db, attachments) only they may read.
  ::umask(077);
  // UsageError is itself a std::exception, so its handler must stand first; otherwise wrong usage
  // would exit with 1 and print no help.
  try {
    return pavisk::run(argc, argv);
  } catch (const pavisk::UsageError& error) {
    std::cerr << "quenbo-messages: " << error.what() << "\n\n" << pavisk::kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "quenbo-messages: " << error.what() << "\n";
    return 1;
  }
}
