// An IPv4 address box: four number fields (0 to 255, digits only) that may each be blank, as
// the push dialog needs to tell an address that was never typed. Each field is as wide as
// three digits need, and that is the box's size hint. User-interface thread only.
#pragma once

#include <QWidget>
#include <array>

class QLineEdit;

// The width a line edit needs to show count digits whole in its font, with its frame.
int DigitsFieldWidth(const QLineEdit& edit, int count);

class CIpAddressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    // Fills all four fields.
    void SetAddress(int b0, int b1, int b2, int b3);
    void SetAddress(const std::array<int, 4>& octets);
    // Empties all four fields.
    void ClearAddress();
    // True when every field is blank.
    bool IsBlank() const;
    // The four fields' values, a blank field reading 0.
    std::array<int, 4> GetAddress() const;
    // The fields in order, for typing into them.
    QLineEdit* Field(int index) const { return m_fields.at(static_cast<size_t>(index)); }

    QSize sizeHint() const override;

private:
    std::array<QLineEdit*, 4> m_fields{};
};
