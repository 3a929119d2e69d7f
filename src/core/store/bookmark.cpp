/*
 * Picks the texts a saved link is shown by and converts the link to and from JSON. toJson and
 * fromJson mirror each other key by key, so a field added to one needs its counterpart in the
 * other. Reading is strict: a wrong value throws and no half-filled bookmark is returned.
 */
#include "core/store/bookmark.hpp"

namespace pavisk {

std::string Bookmark::displayTitle() const {
  if (title && !title->empty())
    return *title;
  return untitled(url);
}

std::string Bookmark::untitled(const Url& url) {
  if (!url.host().empty())
    return displayHost(url.host());
  return url.absoluteString();
}

std::optional<std::string> Bookmark::displaySummary() const {
  if (aiSummary)
    return aiSummary;
  return summary;
}

Json Bookmark::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["url"] = url.absoluteString();
  json::putOptional(j, "title", title);
  json::putOptional(j, "site", site);
  json::putOptional(j, "summary", summary);
  // Written even when empty, because fromJson requires the key.
  j["tags"] = tags;
  j["createdAt"] = json::fromDate(createdAt);
  if (imageURL)
    j["imageURL"] = imageURL->absoluteString();
  if (iconURL)
    j["iconURL"] = iconURL->absoluteString();
  json::putOptional(j, "aiSummary", aiSummary);
  return j;
}

namespace {

// A missing or null key gives an absent URL, but a text that does not parse throws rather than
// being dropped silently.
std::optional<Url> optionalUrl(const Json& j, std::string_view key) {
  auto text = json::optionalString(j, key);
  if (!text)
    return std::nullopt;
  auto url = Url::parse(*text);
  if (!url)
    throw JsonDecodeError(std::string(key) + ": data corrupted: invalid URL");
  return url;
}

}  // namespace

Bookmark Bookmark::fromJson(const Json& j) {
  json::expectObject(j, "Bookmark");
  Bookmark b;
  b.id = json::requiredInt(j, "id");
  auto url = Url::parse(json::requiredString(j, "url"));
  if (!url)
    throw JsonDecodeError("url: data corrupted: invalid URL");
  b.url = *url;
  b.title = json::optionalString(j, "title");
  b.site = json::optionalString(j, "site");
  b.summary = json::optionalString(j, "summary");
  const Json& tags = json::required(j, "tags");
  if (!tags.is_array())
    throw JsonDecodeError("tags: expected an array");
  // Order and duplicates are kept as they come; a single element that is not a string fails the
  // whole bookmark.
  for (const Json& tag : tags) {
    if (!tag.is_string())
      throw JsonDecodeError("tags: expected an array of strings");
    b.tags.push_back(tag.get<std::string>());
  }
  b.createdAt = json::requiredDate(j, "createdAt");
  b.imageURL = optionalUrl(j, "imageURL");
  b.iconURL = optionalUrl(j, "iconURL");
  b.aiSummary = json::optionalString(j, "aiSummary");
  return b;
}

}  // namespace pavisk
