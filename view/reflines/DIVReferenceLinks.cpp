/*
 * Keeps one process-wide list of item-to-stack links, holding each item weakly so the list never
 * keeps it alive. Each set, get and count first drops links whose item has expired.
 */
#include "view/reflines/DIVReferenceLinks.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Link {
    std::weak_ptr<DIVStackItem> item;
    const DIVStackItem* key = nullptr; // compared only while the item lives
    DIVStack* stack = nullptr;
};

std::vector<Link>& Links() {
    static std::vector<Link> links;
    return links;
}

void DropExpired() {
    std::vector<Link>& links = Links();
    links.erase(std::remove_if(links.begin(), links.end(),
                               [](const Link& link) { return link.item.expired(); }),
                links.end());
}

} // namespace

void DIVSetReferenceStack(const std::shared_ptr<DIVStackItem>& item, DIVStack* stack) {
    if (!item) {
        return;
    }
    // Expired links go before matching by address, so a new item allocated where a dead one lived
    // cannot inherit its stack.
    DropExpired();
    std::vector<Link>& links = Links();
    const auto found = std::find_if(links.begin(), links.end(),
                                    [&](const Link& link) { return link.key == item.get(); });
    // An item keeps at most one link: a non-null stack replaces it, and null removes it.
    if (found != links.end()) {
        if (stack) {
            found->stack = stack;
        } else {
            links.erase(found);
        }
        return;
    }
    if (stack) {
        links.push_back({item, item.get(), stack});
    }
}

DIVStack* DIVGetReferenceStack(const DIVStackItem* item) {
    if (!item) {
        return nullptr;
    }
    DropExpired();
    for (const Link& link : Links()) {
        if (link.key == item) {
            return link.stack;
        }
    }
    return nullptr;
}

void DIVForgetReferenceStack(const DIVStack* stack) {
    std::vector<Link>& links = Links();
    // Links whose item has expired are swept in the same pass.
    links.erase(std::remove_if(
                    links.begin(), links.end(),
                    [&](const Link& link) { return link.stack == stack || link.item.expired(); }),
                links.end());
}

std::size_t DIVReferenceLinkCount() {
    DropExpired();
    return Links().size();
}
