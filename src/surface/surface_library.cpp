// The surface library: evapotranspiration, interception, irrigation and silting-up.
