// DIVEventProcessor: a mouse-interaction processor, which a tool selection may give the view to
// take the mouse events of a shape drawn point by point. The view owns the one it holds.
// User-interface thread.
#pragma once

class DIVEventProcessor {
public:
    virtual ~DIVEventProcessor() = default;
};
