/*
 * Gives each output place and entry name a hash key, and keeps three maps by place: written_ for
 * files this walk wrote, members_ for names of open groups, each linked to the next and previous
 * name of its group as a ring, and groups_ for each group's head, size and announced link count.
 * Join builds a group through Add, Wrote, Forget and Remove take a name out of it, and TakeGroup
 * or Release drops the whole ring. keptBytes_ rises in Add and falls in Drop by the text each
 * member holds. LeaveOut and MayBeLeftOut set and test two bits per name key in one fixed bit
 * array.
 */
#include "core/hard_link_groups.h"

#include <functional>

namespace {

constexpr std::uint64_t kLeftOutBits = std::uint64_t{1} << 24;  // 2 MiB

// Example: "/a//./b/" keeps the leading "/", skips the empty and "." parts and gives "/a/b"; "."
// alone gives the empty text.
template <typename Char>
std::basic_string<Char> Plain(std::basic_string_view<Char> path) {
  std::basic_string<Char> plain;
  plain.reserve(path.size());
  if (path.starts_with(Char('/'))) plain.push_back(Char('/'));
  while (!path.empty()) {
    const auto slash = path.find(Char('/'));
    const auto part = path.substr(0, slash);
    // With no slash left, substr already took the rest as part, so the whole remainder is
    // consumed.
    path.remove_prefix(slash == path.npos ? path.size() : slash + 1);
    if (part.empty() || (part.size() == 1 && part[0] == Char('.'))) continue;
    if (!plain.empty() && plain.back() != Char('/')) plain.push_back(Char('/'));
    plain.append(part);
  }
  return plain;
}

// Two places in the filter from one key.
std::uint64_t Bit(std::uint64_t key, int which) {
  // The second place comes from a multiply and shift, so it rests on other bits of the key than
  // the first place, which is only its low 24 bits.
  if (which) key = (key * 0x9E3779B97F4A7C15ull) >> 17;
  return key % kLeftOutBits;
}

}  // namespace

std::u16string FHardLinkGroups::PlainName(std::u16string_view name) { return Plain(name); }

std::uint64_t FHardLinkGroups::PlaceKey(std::string_view native) {
  // The plain form is hashed, so "d//y" and "d/./y" give the same key as "d/y".
  return std::hash<std::string>{}(Plain(native));
}

std::uint64_t FHardLinkGroups::NameKey(std::u16string_view plainName) {
  return std::hash<std::u16string_view>{}(plainName);
}

void FHardLinkGroups::Clear() {
  written_.clear();
  members_.clear();
  groups_.clear();
  keptBytes_ = 0;
  leftOut_.clear();
  // shrink_to_fit gives back the bit array; the next LeaveOut allocates it again.
  leftOut_.shrink_to_fit();
}

void FHardLinkGroups::LeaveOut(std::uint64_t nameKey) {
  // 2^24 bits make 262144 words of 64 bits.
  if (leftOut_.empty()) leftOut_.resize(kLeftOutBits / 64);
  for (int which : {0, 1}) {
    const std::uint64_t bit = Bit(nameKey, which);
    leftOut_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool FHardLinkGroups::MayBeLeftOut(std::uint64_t nameKey) const {
  // Before any LeaveOut nothing counts as left out; a false answer is certain, a true one may come
  // from another key's bits.
  if (leftOut_.empty()) return false;
  for (int which : {0, 1}) {
    const std::uint64_t bit = Bit(nameKey, which);
    if (!(leftOut_[bit / 64] >> (bit % 64) & 1)) return false;
  }
  return true;
}

const FFileId* FHardLinkGroups::Find(std::uint64_t place) const {
  auto found = written_.find(place);
  return found == written_.end() ? nullptr : &found->second;
}

void FHardLinkGroups::Wrote(std::uint64_t place, FFileId id) {
  written_[place] = id;
  // The place no longer shares its group's file, so it leaves the group.
  Remove(place);
}

void FHardLinkGroups::Forget(std::uint64_t place) {
  written_.erase(place);
  Remove(place);
}

void FHardLinkGroups::Join(const Name& target, const Name& link, std::uint32_t links) {
  // A name linked to itself joins nothing.
  if (target.place == link.place) return;
  // The link first leaves any group it was in, so a place belongs to at most one group.
  Remove(link.place);
  std::uint64_t group;
  if (auto found = members_.find(target.place); found != members_.end()) {
    group = found->second.group;
  } else {
    group = nextGroup_++;
    groups_[group] = {target.place, 0, 0};
    Add(group, target);
  }
  Add(group, link);
  Group& joined = groups_.at(group);
  // A count of 0 keeps the one already known.
  if (links > 0) joined.links = links;
  // Example: cpio says 3; once target and two links are in, size 3 reaches 3 and the group is
  // released, since no later link is announced.
  if (joined.links >= 2 && joined.size >= joined.links) Release(group);
}

std::vector<FHardLinkGroups::Name> FHardLinkGroups::TakeGroup(const Name& target) {
  auto found = members_.find(target.place);
  // Target in no group: only target itself must get the data.
  if (found == members_.end()) return {target};
  const std::uint64_t group = found->second.group;
  const Group& taken = groups_.at(group);
  std::vector<Name> names;
  names.reserve(taken.size);
  std::uint64_t place = taken.head;
  for (std::uint32_t i = 0; i < taken.size; ++i) {
    const Member& member = members_.at(place);
    // The target's own text is known, whatever the budget left of it.
    names.push_back({place, place == target.place ? target.native : member.native});
    place = member.next;
  }
  // Only the members and groups_ entry go; written_ keeps each name's record.
  Release(group);
  return names;
}

void FHardLinkGroups::Add(std::uint64_t group, const Name& name) {
  Group& to = groups_.at(group);
  // A name past the 8 MiB budget is stored with empty text, and since Drop subtracts the stored
  // text's size, it subtracts 0 for it and keptBytes_ stays balanced.
  const bool kept = keptBytes_ + name.native.size() <= kNameBudget;
  if (kept) keptBytes_ += name.native.size();
  // A lone member is a ring of one: prev and next are its own place.
  Member member{group, name.place, name.place, kept ? name.native : std::string()};
  if (to.size > 0) {
    // At the end of the ring: just before its head.
    Member& head = members_.at(to.head);
    member.prev = head.prev;
    member.next = to.head;
    members_.at(head.prev).next = name.place;
    head.prev = name.place;
  }
  members_.emplace(name.place, std::move(member));
  ++to.size;
}

void FHardLinkGroups::Remove(std::uint64_t place) {
  auto found = members_.find(place);
  if (found == members_.end()) return;
  const std::uint64_t group = found->second.group;
  Group& from = groups_.at(group);
  // A group of two would keep one name with nothing to share, so the whole group goes.
  if (from.size <= 2) {
    Release(group);
    return;
  }
  members_.at(found->second.prev).next = found->second.next;
  members_.at(found->second.next).prev = found->second.prev;
  // Removing the head moves the head to the next name, so TakeGroup still walks every member.
  if (from.head == place) from.head = found->second.next;
  --from.size;
  Drop(found);
}

void FHardLinkGroups::Release(std::uint64_t group) {
  auto found = groups_.find(group);
  if (found == groups_.end()) return;
  std::uint64_t place = found->second.head;
  // At most size steps from the head, stopping early at a place no longer in members_.
  for (std::uint32_t i = found->second.size; i > 0; --i) {
    auto member = members_.find(place);
    if (member == members_.end()) break;
    place = member->second.next;
    Drop(member);
  }
  groups_.erase(found);
}

void FHardLinkGroups::Drop(std::unordered_map<std::uint64_t, Member>::iterator member) {
  keptBytes_ -= member->second.native.size();
  members_.erase(member);
}
