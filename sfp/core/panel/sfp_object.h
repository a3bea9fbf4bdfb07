// The program's named objects: the root of its own model and the panels built on it.
#pragma once

#include <cstdint>
#include <string>

/// @brief A run-time class record: name, schema and base, for kind-of tests.
struct SfpRuntimeClass {
    const char* name;
    std::uint32_t schema; // 0xFFFF: not serialisable
    const SfpRuntimeClass* base;

    bool IsDerivedFrom(const SfpRuntimeClass* other) const;
};

constexpr std::uint32_t kNoSchema = 0xFFFF;

/// @brief A named object: the root of the program's own model.
class CSFPObject {
public:
    static const SfpRuntimeClass classCSFPObject;

    explicit CSFPObject(const char* name);
    CSFPObject(const CSFPObject&) = delete;
    CSFPObject& operator=(const CSFPObject&) = delete;
    virtual ~CSFPObject();

    virtual const SfpRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const SfpRuntimeClass* cls) const
    {
        return GetRuntimeClass()->IsDerivedFrom(cls);
    }
    const std::string& GetName() const { return m_strName; }

private:
    std::string m_strName;
};

/// @brief What a panel needs of the form it puts on the screen.
class CPanelForm {
public:
    virtual ~CPanelForm() = default;
    /// Destroys the form's window; the form object deletes itself as its window goes.
    virtual void DestroyWindow() = 0;
    virtual void RefreshSettings() = 0;
    virtual void TakeReading() = 0;
};

/// @brief A named object that may own a form; panel operations default to nothing.
class CPanel : public CSFPObject {
public:
    static const SfpRuntimeClass classCPanel;

    explicit CPanel(const char* name);
    ~CPanel() override;
    const SfpRuntimeClass* GetRuntimeClass() const override;

    virtual void RefreshSettings();
    virtual void CreateForm();
    /// Destroys the form's window, if there is one, and forgets the form.
    virtual void DestroyForm();
    virtual void OnTimerTick();

    CPanelForm* GetForm() const { return m_pForm; }

protected:
    CPanelForm* m_pForm = nullptr; // not owned: the form deletes itself with its window
};
