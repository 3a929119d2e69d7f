#pragma once

// The name a when-question calls a saved entry by, and which saved titles
// answer to it. One test decides whether a question names an entry (the
// router) and which entries its answer lists (the search look-up): the
// words the question calls the entry by stand together in the entry's
// title, in their order. Pure values, safe on any thread.

#include <cstddef>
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

// How a title answers to a name: the run of the name's words that stand
// together in it.
struct NameMatch {
  // Where the words the title holds stand in the name, in order.
  std::vector<std::size_t> words;
  // How many of them name: not a little word, a kind of entry or a word
  // that says when ("morning", "next").
  int naming = 0;
  // Whether the run reaches the words after the name's first article or
  // possessive: what the question asks about ("see the dentist").
  bool asked = true;
  // How the words that name are written: one more for each written with a
  // capital in the question and in the title (a name: "Bill" of "Drinks
  // with Bill"), one less for each written with a capital in only one of
  // them ("bill" of "Pay the water bill"); a title's first word, capital by
  // custom, tells nothing.
  int written = 0;

  // Whether this answers the name better than `other`: more words that
  // name; then reaching what is asked about; then words written as names
  // are; then more words held ("with Bill" before "bill"); then standing
  // earlier in the question.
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
  // next one").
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
  // Smile Clinic"). The run must hold a word that names. A name that asks
  // about a meeting, an appointment or an event is answered by an event, or
  // by a title that says that kind. Absent when the title does not answer.
  std::optional<NameMatch> matchIn(const SavedTitle& title) const;

  // The titles that answer best, by their positions, and how.
  struct Answer {
    NameMatch match;
    std::vector<std::size_t> titles;
  };
  // Absent when no title answers.
  std::optional<Answer> answeredBy(const std::vector<SavedTitle>& titles) const;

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
  // Where the words after the first article or possessive begin; 0 when
  // there is none.
  std::size_t asked_ = 0;
};

}  // namespace pavisk
