// The subsurface library: unsaturated zone and groundwater.
