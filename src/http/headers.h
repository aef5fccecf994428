// Headers: the header fields of a request or a response, in the order they were sent or added.
//
// Names compare without regard to ASCII case ("Content-Type" and "content-type" are one header);
// the spelling of the first add is kept and written back out. A name may occur more than once
// (`add`), which is how repeated request headers arrive and how `vary` values accumulate.
//
// A plain value type; not thread-safe (one request belongs to one thread at a time).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::http {

// True when `a` and `b` are equal ignoring ASCII case (header names, tokens).
bool iequals(std::string_view a, std::string_view b);

class Headers {
 public:
  struct Field {
    std::string name;
    std::string value;
  };

  // The value of the first field named `name`, or nullopt. The view lives as long as the field
  // (until the next change of this object).
  std::optional<std::string_view> get(std::string_view name) const;
  // Every value of `name`, in order.
  std::vector<std::string_view> get_all(std::string_view name) const;
  bool contains(std::string_view name) const;

  // Appends a field, keeping any earlier fields of the same name.
  void add(std::string name, std::string value);
  // Replaces every field of `name` with one field holding `value` (at the place of the first).
  void set(std::string name, std::string value);
  // Adds the field only when no field of that name exists; true when it was added. This is the
  // rule of the header layers: a value set further in always wins.
  bool set_if_missing(std::string name, std::string value);
  // Removes every field of `name`; the number removed.
  std::size_t remove(std::string_view name);

  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
  std::vector<Field>::const_iterator end() const { return fields_.end(); }

 private:
  std::vector<Field> fields_;
};

}  // namespace mendavor::http
