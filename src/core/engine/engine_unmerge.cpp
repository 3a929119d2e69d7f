/*
 * Converts the undo data of a follow-up merge to JSON and back; required members are read
 * strictly, while optional ones may be missing or null.
 */
#include "core/engine/engine_unmerge.hpp"

#include "core/engine/keyed_json.hpp"

namespace pavisk {

void to_json(Json& j, const EngineUnmerge& unmerge) {
  j = Json::object();
  j["ref"] = unmerge.ref;
  if (unmerge.item)
    j["item"] = *unmerge.item;
  j["tags"] = unmerge.tags;
  json::putOptional(j, "noteText", unmerge.noteText);
  json::putOptional(j, "noteTitle", unmerge.noteTitle);
  j["text"] = unmerge.text;
  json::putOptional(j, "sourceGUID", unmerge.sourceGUID);
}

void from_json(const Json& j, EngineUnmerge& unmerge) {
  json::expectObject(j, "unmerge");
  // Decoding fills a local value first, so a throw from any member leaves the caller's object as
  // it was.
  EngineUnmerge out;
  out.ref = json::required(j, "ref").get<EngineRef>();
  if (auto it = j.find("item"); it != j.end() && !it->is_null())
    out.item = it->get<PavItem>();
  out.tags = keyed_json::requiredStrings(j, "tags");
  out.noteText = json::optionalString(j, "noteText");
  out.noteTitle = json::optionalString(j, "noteTitle");
  out.text = json::requiredString(j, "text");
  out.sourceGUID = json::optionalString(j, "sourceGUID");
  unmerge = std::move(out);
}

}  // namespace pavisk
