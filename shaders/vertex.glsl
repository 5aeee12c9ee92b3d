// The rectangle arrives in pixels through the fixed-function matrices.
void main()
{
    gl_Position = ftransform();
}
