// FHardLinkGroups: what a walk through an archive keeps so that its hard links come out as real
// links would leave them, while the tool itself never makes a link: the places that hold a file
// this walk wrote, the names left out, and the groups of names that data coming with a later
// link of the group must reach.
//
// It grows only with the files written and with the names of groups still open, whose texts
// are kept up to a bound; never with entries left out, nor with a name given again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/output_file.h"

class FHardLinkGroups {
 public:
  // Bytes of names kept for the groups still open. A name past it joins its group without its
  // text: it cannot take data that comes later.
  static constexpr std::size_t kNameBudget = 8 << 20;

  // The name with its "." and empty components dropped: "d/./y", "d//y" and "d/y/" name what
  // "d/y" names. ".." stays, for the caller to refuse.
  static std::u16string PlainName(std::u16string_view name);
  // The key of an output place, the same for every spelling of it.
  static std::uint64_t PlaceKey(std::string_view native);
  // The key of an entry's name, as PlainName gives it.
  static std::uint64_t NameKey(std::u16string_view plainName);

  // A name of the group: its place and, unless it was past the budget, its native path.
  struct Name {
    std::uint64_t place;
    std::string native;
  };

  void Clear();

  // Names of entries left out by their type. A filter of fixed size: a name it takes for left
  // out by mistake only lets a link to nothing pass uncounted.
  void LeaveOut(std::uint64_t nameKey);
  bool MayBeLeftOut(std::uint64_t nameKey) const;

  // The file this walk wrote at a place, or null.
  const FFileId* Find(std::uint64_t place) const;
  // The place now holds a file of its own that this walk wrote: it leaves its group.
  void Wrote(std::uint64_t place, FFileId id);
  // The place holds nothing this walk wrote any more.
  void Forget(std::uint64_t place);
  // link, written as a copy of target's file, joins target's group. links: how many names the
  // entry says the group has (cpio tells, tar does not: 0); once that many have come, the group
  // is complete and given back.
  void Join(const Name& target, const Name& link, std::uint32_t links);
  // Data came with a link to target: the names of target's group, target among them, which must
  // all get it. The group has had its data and is given back; each name keeps its record.
  std::vector<Name> TakeGroup(const Name& target);

 private:
  // A name of an open group: a ring through its group's names.
  struct Member {
    std::uint64_t group, prev, next;
    std::string native;
  };
  struct Group {
    std::uint64_t head;
    std::uint32_t size, links;
  };

  void Add(std::uint64_t group, const Name& name);
  // Takes the place out of its group, if any; a group left with one name is given back.
  void Remove(std::uint64_t place);
  void Release(std::uint64_t group);
  void Drop(std::unordered_map<std::uint64_t, Member>::iterator member);

  // By place. The identity makes a key that collides harmless: a link copies only the very file
  // this walk wrote, and a member's place is checked the same way before it is written.
  std::unordered_map<std::uint64_t, FFileId> written_;
  // The names of open groups, by place; a name given again leaves its group first.
  std::unordered_map<std::uint64_t, Member> members_;
  std::unordered_map<std::uint64_t, Group> groups_;
  std::uint64_t nextGroup_ = 1;
  std::size_t keptBytes_ = 0;
  std::vector<std::uint64_t> leftOut_;  // bits, made at the first name left out
};
