// The snow library: snow accumulation and melt, snow redistribution and glaciers.
