/*
 * Turns what the system says about a name, asked through OpenCalls, into one Opening. OpenName
 * starts with the open for writing: where that succeeds, the facts and place come from the opened
 * file; where nothing is there, they come from the name itself or, for a link, from the target it
 * holds. An empty folder in the result means the place is unknown, and PathToRead gives nothing
 * for it.
 */
#include "system/target_open.h"

#include <utility>

#include "system/win32_rules.h"

namespace tevra {
namespace {

bool NothingThere(const OpenCalls::Said& said) {
  return !said.done && win32::NothingThere(said.kind, said.code);
}

// The place that the link at folder + leaf leads to, where it leads to
// nothing still (another link is there, whose place is known only once its
// file is made).
std::optional<win32::LinkPlace> PlaceOfLink(OpenCalls& calls, const NativePath& folder,
                                            const NativePath& leaf) {
  std::optional<OpenCalls::Link> link = calls.ReadLink(folder + leaf);
  if (!link) return std::nullopt;
  if (!link->relative) link->target = win32::PathOfLinkTarget(link->target);
  std::optional<win32::LinkPlace> led =
      win32::PlaceOfLinkTarget(folder, link->target, link->relative);
  // The place is dropped both when something is at the target by now and when the target's folder
  // is missing.
  if (!led || !NothingThere(calls.LookAt(led->folder + led->leaf))) return std::nullopt;
  return led;
}

}  // namespace

std::optional<std::pair<NativePath, NativePath>> SplitLeaf(const NativePath& path) {
  // The closing 0 ends the set, which find_last_of reads as a C string.
  const NativeChar separators[] = {'\\', '/', ':', 0};
  const std::size_t separator = path.find_last_of(separators);
  const std::size_t start = separator == NativePath::npos ? 0 : separator + 1;
  if (path.empty() || start == path.size()) return std::nullopt;
  return std::make_pair(path.substr(0, start), path.substr(start));
}

Opening OpenName(OpenCalls& calls) {
  Opening opening;
  const OpenCalls::Said opened = calls.OpenToWrite();
  if (!opened.done) {
    if (!NothingThere(opened)) return opening;
    const std::optional<std::uint32_t> attributes = calls.AttributesOfName();
    opening.through_link = attributes && win32::IsLink(*attributes);
    const std::optional<std::pair<NativePath, NativePath>> whole = SplitLeaf(calls.WholeName());
    if (!whole) return opening;
    // Set before the link is read, so a link whose place can't be told is still kAbsent, with an
    // empty folder.
    opening.found = TargetFile::Found::kAbsent;
    if (!opening.through_link) {
      opening.folder = whole->first;
      opening.leaf = whole->second;
    } else if (const std::optional<win32::LinkPlace> led =
                   PlaceOfLink(calls, whole->first, whole->second)) {
      opening.folder = led->folder;
      opening.leaf = led->leaf;
    }
    return opening;
  }
  opening.found = TargetFile::Found::kExisting;
  // From here on an early return keeps kExisting, with regular false and no place.
  if (!calls.OnDisk()) return opening;
  const OpenCalls::Told told = calls.FactsOfOpened();
  if (!told.told || win32::IsFolder(told.attributes)) return opening;
  opening.regular = true;
  opening.identity = told.identity;
  opening.links = told.links;
  opening.size = told.size;
  opening.marked = win32::MarkedToStay(told.attributes);
  if (const std::optional<std::pair<NativePath, NativePath>> place =
          SplitLeaf(calls.NameOfOpened())) {
    opening.folder = place->first;
    opening.leaf = place->second;
  }
  return opening;
}

std::optional<NativePath> PathToRead(const NativePath& folder, const NativePath& leaf) {
  if (folder.empty()) return std::nullopt;
  return folder + leaf;
}

}  // namespace tevra
