// Capability files and their resolution into the command authority.
#include "platform/shell/acl.h"

#include <set>
#include <utility>

namespace webshell {

namespace {

using json = nlohmann::json;

// A missing key succeeds and leaves out untouched. A present key must be an array of strings only.
// Strings are appended, not replaced, and elements before a bad one are already in out when it
// fails with error set.
bool read_strings(const json& doc, const char* key, std::vector<std::string>& out,
                  std::string& error) {
  auto it = doc.find(key);
  if (it == doc.end()) return true;
  if (!it->is_array()) {
    error = std::string("\"") + key + "\" must be a list of strings";
    return false;
  }
  for (const auto& v : *it) {
    if (!v.is_string()) {
      error = std::string("\"") + key + "\" must be a list of strings";
      return false;
    }
    out.push_back(v.get<std::string>());
  }
  return true;
}

// Holds the manifests by key and the authority being built. It compiles each URL pattern text once
// and shares it across capabilities. It also tracks which scoped permissions have already added
// their values.
struct resolver {
  std::map<std::string, manifest, std::less<>> acl;
  std::map<std::string, std::shared_ptr<const whatwg::url_pattern>> patterns;
  // Shared across all capabilities, so a scoped permission granted by two capabilities adds its
  // values to global_scopes only once.
  std::set<std::pair<std::string, std::string>> scoped;  // scopes already taken in
  command_authority out;

  // The commands one capability's permissions allow and deny, in first-granted order.
  struct grant {
    std::vector<std::string> allow, deny;
    std::set<std::string, std::less<>> allow_seen, deny_seen;
    // Per capability: the (manifest key, permission identifier) pairs already expanded. A
    // permission reached a second time through another set adds nothing.
    std::set<std::pair<std::string, std::string>> granted;
  };

  // Appends key only the first time it is seen, deduplicating while keeping first-granted order.
  static void add(std::vector<std::string>& list, std::set<std::string, std::less<>>& seen,
                  std::string key) {
    if (seen.insert(key).second) list.push_back(std::move(key));
  }

  // Grants `name` as written in a capability or in a set of manifest `home`.
  status expand(const capability& cap, std::string_view name, std::string_view home, grant& g,
                int depth) {
    // A set that includes itself, directly or through a cycle, fails here once past 16 levels
    // instead of recursing without end.
    if (depth > 16) return status::failure("permission sets nest too deep at \"" + std::string(name) + "\"");
    // The name splits at its last colon: "fs:read" gives key "fs" and id "read". A bare name uses
    // home. For a capability that is app_manifest_key; for a set member it is the set's own
    // manifest.
    std::string_view key = home, id = name;
    if (auto colon = name.rfind(':'); colon != std::string_view::npos) {
      key = name.substr(0, colon);
      id = name.substr(colon + 1);
    }
    auto unknown = [&] {
      return status::failure("unknown permission \"" + std::string(name) + "\" in capability \"" +
                             cap.identifier + "\"");
    };
    auto m = acl.find(key);
    if (m == acl.end()) return unknown();
    const manifest& man = m->second;
    const permission_set* set = nullptr;
    // "default" takes the manifest's default set when it has one. Sets are looked up before
    // permissions, so a set and a permission with the same id resolve to the set.
    if (id == "default" && man.default_set) set = &*man.default_set;
    else if (auto s = man.sets.find(id); s != man.sets.end()) set = &s->second;
    if (set) {
      for (const auto& member : set->members) {
        auto st = expand(cap, member, man.key, g, depth + 1);
        if (!st) return st;
      }
      return status::success();
    }
    auto p = man.permissions.find(id);
    if (p == man.permissions.end()) return unknown();
    // Already granted for this capability: nothing more to add.
    if (!g.granted.insert({man.key, p->second.identifier}).second) return status::success();
    const permission& perm = p->second;
    // A permission may carry scope values or command lists, but not both.
    bool has_scope = !perm.values.allow.empty() || !perm.values.deny.empty();
    if (has_scope && (!perm.allow.empty() || !perm.deny.empty()))
      return status::failure("permission \"" + std::string(name) +
                             "\" scopes its own commands, which this shell does not support");
    // Commands are stored under the manifest's command_prefix joined to the listed name.
    for (const auto& c : perm.allow) add(g.allow, g.allow_seen, man.command_prefix + c);
    for (const auto& c : perm.deny) add(g.deny, g.deny_seen, man.command_prefix + c);
    // Scope values are merged per manifest into global_scopes, not tied to this capability's
    // windows or URLs.
    if (has_scope && scoped.insert({man.key, perm.identifier}).second) {
      auto& s = out.global_scopes[man.key];
      s.allow.insert(s.allow.end(), perm.values.allow.begin(), perm.values.allow.end());
      s.deny.insert(s.deny.end(), perm.values.deny.begin(), perm.values.deny.end());
    }
    return status::success();
  }

  // Builds the contexts the capability applies in: one local entry when local is set, plus one per
  // remote URL pattern. It expands every permission into a grant, then appends those contexts to
  // the allowed and denied entries of each command. The first bad permission aborts the
  // capability.
  status add_capability(const capability& cap) {
    if (cap.windows.empty() && cap.webviews.empty())
      return status::failure("capability \"" + cap.identifier + "\" names no window");
    std::vector<authority_entry> contexts;
    if (cap.local) contexts.push_back({true, "", nullptr, cap.windows, cap.webviews, {}});
    for (const auto& text : cap.remote) {
      // The first use of a pattern text creates an empty slot, filled once compiled; later
      // capabilities reuse the same compiled pattern.
      auto& compiled = patterns[text];
      if (!compiled) {
        auto parsed = whatwg::parse_url_pattern(text, {.wildcard_unset_tail = true});
        if (!parsed.value)
          return status::failure("invalid URL pattern \"" + text + "\" in capability \"" +
                                 cap.identifier + "\": " + parsed.error);
        compiled = std::make_shared<const whatwg::url_pattern>(std::move(*parsed.value));
      }
      contexts.push_back({false, text, compiled, cap.windows, cap.webviews, {}});
    }
    grant g;
    for (const auto& p : cap.permissions) {
      auto st = expand(cap, p, app_manifest_key, g, 0);
      if (!st) return st;
    }
    for (const auto& key : g.allow) {
      auto& entries = out.allowed[key];
      entries.insert(entries.end(), contexts.begin(), contexts.end());
    }
    for (const auto& key : g.deny) {
      auto& entries = out.denied[key];
      entries.insert(entries.end(), contexts.begin(), contexts.end());
    }
    return status::success();
  }
};

}  // namespace

// Parses without exceptions: malformed JSON comes back as a discarded value. Members outside the
// known list are rejected. Only identifier is required and must be a non-empty string; the other
// members keep their defaults when absent.
result<capability> parse_capability(std::string_view json_text) {
  json doc = json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return failure("a capability file must be a JSON object");
  capability c;
  std::string error;
  static const std::set<std::string> known = {"identifier", "description", "windows", "webviews",
                                              "local",      "remote",      "permissions"};
  // Unknown members are reported before the identifier is checked, so these errors cannot name the
  // capability.
  for (const auto& [k, v] : doc.items())
    if (!known.count(k)) return failure("unknown member \"" + k + "\" in a capability file");
  auto id = doc.find("identifier");
  if (id == doc.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
    return failure("a capability needs a non-empty \"identifier\"");
  c.identifier = id->get<std::string>();
  // Later errors carry the identifier so the faulty file can be found.
  auto fail = [&](const std::string& what) {
    return failure("capability \"" + c.identifier + "\": " + what);
  };
  if (auto d = doc.find("description"); d != doc.end()) {
    if (!d->is_string()) return fail("\"description\" must be a string");
    c.description = d->get<std::string>();
  }
  if (auto l = doc.find("local"); l != doc.end()) {
    if (!l->is_boolean()) return fail("\"local\" must be true or false");
    c.local = l->get<bool>();
  }
  if (!read_strings(doc, "windows", c.windows, error) ||
      !read_strings(doc, "webviews", c.webviews, error) ||
      !read_strings(doc, "remote", c.remote, error) ||
      !read_strings(doc, "permissions", c.permissions, error))
    return fail(error);
  return c;
}

// Manifests are moved into the resolver keyed by their key, and a duplicate key fails. Only
// enabled capabilities are resolved, in enabled order, which is the order their entries are
// appended. When several capabilities share an identifier, the last one in the list is used.
result<command_authority> resolve_authority(const std::vector<std::string>& enabled,
                                             const std::vector<capability>& capabilities,
                                             std::vector<manifest> manifests) {
  resolver r;
  for (auto& m : manifests) {
    std::string key = m.key;
    if (!r.acl.emplace(key, std::move(m)).second)
      return failure("permission manifest \"" + key + "\" is defined twice");
  }
  for (const auto& id : enabled) {
    const capability* cap = nullptr;
    for (const auto& c : capabilities)
      if (c.identifier == id) cap = &c;
    if (!cap) return failure("capability \"" + id + "\" is not defined");
    auto st = r.add_capability(*cap);
    if (!st) return failure(st.error());
  }
  // Computed before acl is moved out into the result.
  r.out.has_app_manifest = r.acl.count(app_manifest_key) > 0;
  r.out.acl = std::move(r.acl);
  return std::move(r.out);
}

}  // namespace webshell
