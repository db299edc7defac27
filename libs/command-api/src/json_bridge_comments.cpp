// Comments' wire objects.
#include "velmora/command-api/json_bridge.hpp"

#include "velmora/command-api/comments.hpp"

namespace velmora::command_api {

Json comment_to_json(const Comment& c) {
  // Starts as an explicit array, so a comment without entries gives [] and not null. Entries keep
  // the order they have in the comment.
  Json thread = Json::array();
  for (const ThreadEntry& e : c.thread) {
    Json entry = Json::object();
    entry["author"] = e.author;
    entry["text"] = e.text;
    entry["at"] = e.at;
    thread.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["id"] = c.id;
  out["node_ulid"] = c.node_ulid;
  out["quote"] = c.quote;
  out["resolved"] = c.resolved;
  out["orphaned"] = c.orphaned;
  out["thread"] = std::move(thread);
  return out;
}

Json comments_to_json(const std::vector<Comment>& comments) {
  // An empty list of comments likewise gives [], and the input order is kept.
  Json out = Json::array();
  for (const Comment& c : comments) out.push_back(comment_to_json(c));
  return out;
}

}  // namespace velmora::command_api
