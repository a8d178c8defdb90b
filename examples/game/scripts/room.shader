// The two shaders of the sample room; the editor shows each as its image.
textures/tarnwick/floor
{
	qer_editorimage textures/tarnwick/floor.tga
	{
		map textures/tarnwick/floor.tga
	}
}

textures/tarnwick/wall
{
	qer_editorimage textures/tarnwick/wall.tga
	{
		map textures/tarnwick/wall.tga
	}
}
