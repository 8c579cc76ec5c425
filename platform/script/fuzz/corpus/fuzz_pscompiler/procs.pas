type TP = procedure(x: Integer);
procedure Q(x: Integer); begin end;
var p: TP; i: Integer;
begin p := @Q; for i := 10 downto 1 do p(i); while i < 3 do repeat Inc(i) until i > 2; end.
