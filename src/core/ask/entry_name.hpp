#pragma once

// The name a when-question calls a saved entry by, and which saved titles
// answer to it. One test decides whether a question names an entry (the
// router) and which entries its answer lists (the search look-up): a title
// answers when it holds a word the question calls the entry by, and the
// answer lists every title that holds as many of those words as the best
// one does, the titles where they stand together, in their order, first.
// Pure values, safe on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk {

// A saved reminder, todo, task or event as a name is looked for in it: its
// title (looked at, not kept: the text must outlive it) and whether it is
// an event.
struct SavedTitle {
  std::string_view title;
  bool event = false;
};

// How a title answers to a name: which of the name's words that name it
// holds, and the run of the name's words that stand together in it.
struct NameMatch {
  // Where the words of the run stand in the name, in order.
  std::vector<std::size_t> words;
  // How many of them name: not a little word, a kind of entry, a word that
  // says when ("morning", "next", "due") or the verb the question asks with
  // ("come" of "when does the plumber come").
  int naming = 0;
  // Whether the run reaches the words after the name's first article or
  // possessive: what the question asks about ("see the dentist").
  bool asked = true;
  // How the words that name are written: one more for each that the title
  // writes with a capital, a name ("Bill" of "Drinks with Bill", "Geneva"
  // of "Train to Geneva"), however the question types it, but one less
  // where the question types it small as a common word ("the bill"); one
  // less for each that the question writes with a capital and the title
  // does not ("Bill" and "Pay the water bill"). A title's first word,
  // capital by custom, tells nothing.
  int written = 0;
  // How many kinds of entry the name asks about ("meeting" of "the meeting
  // with the team") the title writes itself: an event that does not say
  // its kind answers too, but after one that does.
  int kinds = 0;
  // The name's words that name which the title holds, wherever they stand
  // in it, as themselves or a form of them ("dentists", "meeting"): one bit
  // for each of the name's distinct words (its first 64).
  std::uint64_t held = 0;
  // Those it holds only by a longer word that begins like them ("market"
  // of "mark", "dentistry" of "dentist").
  std::uint64_t nearly = 0;

  // How many of the name's words that name the title holds: as themselves
  // or a form of them, then only by a word that begins like them. The more,
  // the better the title answers.
  int holding() const;
  // Whether this run answers the name better than `other`: more words that
  // name; then reaching what is asked about; then words written as names
  // are; then more kinds the title writes itself; then more words held
  // ("with Bill" before "bill"); then standing earlier in the question.
  bool betterThan(const NameMatch& other) const;
  bool operator==(const NameMatch&) const = default;
};

class EntryName {
 public:
  // The name a question gives an entry: its words after the asking words
  // ("when is", "what time does", "where's"), up to a word that places the
  // time ("after lunch", "before the run", "until"), up to a clause of its
  // own ("the haircut I'm booked for"), and up to a kind of entry that no
  // little word follows ("my meeting going to start"). Absent when none of
  // its words could name an entry: only little words ("when is it?"),
  // kinds ("my meeting") and words that say when ("in the morning", "my
  // next one"). The verb of a question that asks with "do", "will"… about
  // someone or something other than its asker names nothing ("come" of
  // "does the plumber come"); a "will" or "may" that ends the name does
  // ("call Will").
  static std::optional<EntryName> inQuestion(std::string_view question);
  // A name as text() wrote it.
  static EntryName ofText(std::string_view text);
  // The words of a text as names read them: its runs of letters, digits
  // and apostrophes, lower-cased, without apostrophes at their ends.
  static std::vector<std::string> wordsOf(std::string_view text);

  // The words, lower-cased.
  const std::vector<std::string>& words() const { return words_; }
  // The words as the question wrote them, joined by single spaces.
  std::string text() const;
  // The words of a match to search for: those the title holds, less the
  // words the search passes over and the kinds ("lunch sam" of "lunch with
  // Sam", "team" of "the team meeting").
  std::string query(const NameMatch& match) const;

  // How `title` answers to the name: its best run of the name's words that
  // stand together in it, in their order, words alike when one differs from
  // the other only at its end ("dentists", "dentist") or by a possessive
  // "'s"; a little word or a kind that one side lacks is passed over ("call
  // with Will" in "Call Will", "the dentist appointment" in "Dentist at
  // Smile Clinic"). The title must hold a word that names. A name that asks
  // about a meeting, an appointment or an event is answered by an event, or
  // by a title that says that kind. Absent when the title does not answer.
  std::optional<NameMatch> matchIn(const SavedTitle& title) const;

  // The titles a name lists: every title that holds as many of the name's
  // words that name as the best one does (NameMatch::holding; letter case,
  // articles and runs never leave one out), by their positions, the best
  // first: the one holding the word that the fewest titles answering hold,
  // then the better run (NameMatch::betterThan), then in their order.
  // `rank` tells them apart: titles that answer alike share one, and a
  // later title never has a smaller one. `match` is how the first title
  // answers.
  struct Answer {
    NameMatch match;
    std::vector<std::size_t> titles;
    std::vector<std::size_t> rank;
  };
  // Absent when no title answers.
  std::optional<Answer> answeredBy(const std::vector<SavedTitle>& titles) const;

  // Whether the name's word at `position` names: not a little word, a kind,
  // a word that says when or the verb the question asks with.
  bool names(std::size_t position) const;

  bool operator==(const EntryName&) const = default;

 private:
  // The words of a text as names read them, with how each is written.
  class Reader;

  explicit EntryName(const Reader& read);
  std::optional<NameMatch> matchIn(const Reader& title, bool event) const;

  std::vector<std::string> words_;
  std::vector<std::string> spelled_;
  // Whether each word is written with a capital.
  std::vector<bool> capitals_;
  // Whether each word names (names()).
  std::vector<bool> naming_;
  // Whether each word is used as a common word: right after an article or
  // possessive, with no word that names after it ("the bill").
  std::vector<bool> common_;
  // The bit of each word in NameMatch::held: alike words share one.
  std::vector<std::uint64_t> bits_;
  // Where the words after the first article or possessive begin; 0 when
  // there is none.
  std::size_t asked_ = 0;
};

}  // namespace pavisk
