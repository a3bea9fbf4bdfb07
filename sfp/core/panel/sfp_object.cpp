#include "panel/sfp_object.h"

bool SfpRuntimeClass::IsDerivedFrom(const SfpRuntimeClass* other) const
{
    for (const SfpRuntimeClass* c = this; c != nullptr; c = c->base) {
        if (c == other) return true;
    }
    return false;
}

const SfpRuntimeClass CSFPObject::classCSFPObject = {"CSFPObject", kNoSchema, nullptr};

CSFPObject::CSFPObject(const char* name) : m_strName(name != nullptr ? name : "") {}
CSFPObject::~CSFPObject() = default;
const SfpRuntimeClass* CSFPObject::GetRuntimeClass() const { return &classCSFPObject; }

const SfpRuntimeClass CPanel::classCPanel = {"CPanel", kNoSchema, &CSFPObject::classCSFPObject};

CPanel::CPanel(const char* name) : CSFPObject(name) {}
CPanel::~CPanel() = default;
const SfpRuntimeClass* CPanel::GetRuntimeClass() const { return &classCPanel; }

void CPanel::RefreshSettings() {}
void CPanel::CreateForm() {}
void CPanel::OnTimerTick() {}

void CPanel::DestroyForm()
{
    if (m_pForm == nullptr) return;
    CPanelForm* form = m_pForm;
    m_pForm = nullptr;
    form->DestroyWindow();
}
