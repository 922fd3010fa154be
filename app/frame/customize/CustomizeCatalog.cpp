/*
 * Derives the command lists the customise sheet offers from the catalog's default bars, keeping
 * only the commands the catalog names.
 */
#include "CustomizeCatalog.h"

#include <algorithm>

#include "res/StringTable.h"

namespace {

std::vector<UINT> Named(const CustomizeCatalog& catalog, const std::vector<UINT>& ids) {
    std::vector<UINT> named;
    for (UINT id : ids) {
        const CustomizeCommand* command = catalog.Find(id);
        if (command && !command->name.isEmpty()) {
            named.push_back(id);
        }
    }
    return named;
}

} // namespace

std::vector<CommandCategory> CommandCategories(const CustomizeCatalog& catalog) {
    std::vector<CommandCategory> categories;
    std::vector<UINT> all;
    // One category per top-level menu of the default menu bar, holding the named commands of that
    // menu and its submenus in menu order.
    for (const BarItem& item : catalog.defaults.menuBar) {
        if (item.kind == BarItem::Kind::Popup) {
            categories.push_back({PlainTitle(item.text), Named(catalog, CommandsOf(item.items))});
        }
    }
    for (const BarItems* bar : {&catalog.defaults.menuBar, &catalog.defaults.toolbar}) {
        for (UINT id : Named(catalog, CommandsOf(*bar))) {
            if (std::find(all.begin(), all.end(), id) == all.end()) {
                all.push_back(id);
            }
        }
    }
    // Find cannot be null here, since Named kept only catalog commands; the stable sort keeps
    // first-seen order for names that differ only in case.
    std::stable_sort(all.begin(), all.end(), [&](UINT a, UINT b) {
        return catalog.Find(a)->name.compare(catalog.Find(b)->name, Qt::CaseInsensitive) < 0;
    });
    categories.push_back(
        {QString::fromStdString(res::FindString(res::kIdsCustomizeAllCommands).value_or("")),
         std::move(all)});
    return categories;
}
