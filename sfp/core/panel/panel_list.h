// The application's panels, in the order they were added.
#pragma once

#include "panel/sfp_object.h"

#include <memory>
#include <string_view>
#include <vector>

/// @brief Owning, ordered list of panels with a case-sensitive lookup by name.
class CPanelList {
public:
    void AddTail(std::unique_ptr<CPanel> panel) { m_panels.push_back(std::move(panel)); }
    /// The first panel whose name equals name exactly, or null.
    CPanel* FindPanel(std::string_view name) const;
    /// Deletes every panel from head to tail, then empties the list.
    void DeleteAll();

    std::size_t GetCount() const { return m_panels.size(); }
    bool IsEmpty() const { return m_panels.empty(); }

    template <typename F> void ForEach(F&& f) const
    {
        // By index, so that a callback that adds a panel cannot invalidate the walk.
        for (std::size_t i = 0; i < m_panels.size(); ++i) {
            if (m_panels[i]) f(*m_panels[i]);
        }
    }

private:
    std::vector<std::unique_ptr<CPanel>> m_panels;
};
