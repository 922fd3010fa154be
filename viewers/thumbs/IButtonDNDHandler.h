// What a thumbnail button tells when it is dropped after a drag.
#pragma once

class QWidget;

class IButtonDNDHandler {
public:
    virtual ~IButtonDNDHandler() = default;
    // buttonIndex: the button's item index; source: the button's parent (its strip); target:
    // the widget of this program under the release point, null over any other window.
    // User-interface thread.
    virtual void OnButtonDropped(int buttonIndex, QWidget* source, QWidget* target) = 0;
};
