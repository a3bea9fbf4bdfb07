#include "panel/panel_list.h"

CPanel* CPanelList::FindPanel(std::string_view name) const
{
    for (const auto& p : m_panels) {
        if (p && p->GetName() == name) return p.get();
    }
    return nullptr;
}

void CPanelList::DeleteAll()
{
    for (auto& p : m_panels)
        p.reset();
    m_panels.clear();
}
