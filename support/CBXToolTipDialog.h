// Dialog base: every direct child whose control id (see ControlId.h) has an entry in the
// string table shows that entry as its tool tip (also over any widget inside the child), and
// the data exchange is split into load, save and validate hooks.
//
// OnInitDialog runs just before the dialog is first shown (by DoModal, exec or show), and
// again at the start of every later DoModal: it loads the controls (UpdateData(FALSE)) and
// sets the tool tips. OK (accept) saves the
// controls, validates them and closes the dialog with IDOK only when ValidateData agrees;
// otherwise the dialog stays open. Cancel (reject, Escape, closing the window) closes it with
// IDCANCEL. User-interface thread only.
#pragma once

#include <QDialog>
#include <atomic>

#include "platform/WinTypes.h"

class CBXToolTipDialog : public QDialog {
    Q_OBJECT
public:
    // templateId names the dialog (its controls are made by the derived class).
    CBXToolTipDialog(UINT templateId, QWidget* parent);
    ~CBXToolTipDialog() override;

    UINT GetTemplateId() const { return m_nTemplateId; }
    // Shows the dialog modally (through RunModalDialog) and returns IDOK or IDCANCEL.
    int DoModal();
    // Loads the controls (saveAndValidate false) or saves and validates them; false when the
    // validation refused.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The process-wide tool-tip switch (on at start); dialogs initialised while it is off get
    // no tool tips.
    static void SetToolTipsEnabled(bool on) { s_toolTipsEnabled.store(on); }
    static bool AreToolTipsEnabled() { return s_toolTipsEnabled.load(); }

    void accept() override; // OnOK
    void reject() override; // OnCancel

protected:
    virtual BOOL OnInitDialog();
    // Loading calls LoadControls only; saving calls SaveControls, then ValidateData, whose
    // false fails the exchange.
    virtual bool DoDataExchange(bool saving);
    virtual BOOL ValidateData() { return TRUE; }
    virtual void LoadControls() {}
    virtual void SaveControls() {}
    virtual void OnOK();
    virtual void OnCancel();
    // Closes the dialog with that result (IDOK, IDCANCEL, ...).
    void EndDialog(int result);

    void showEvent(QShowEvent* event) override;

private:
    void AddToolTips();

    static inline std::atomic<bool> s_toolTipsEnabled{true};
    const UINT m_nTemplateId;
    bool m_bInitialized = false;
};
