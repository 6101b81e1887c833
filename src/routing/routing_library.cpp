// The routing library: surface runoff routing and discharge routing.
